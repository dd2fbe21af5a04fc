import { describe, expect, it } from 'vitest';
import { keptPerObject } from './keptPerObject';

describe('keptPerObject', () => {
  const counted = () => {
    const calls: string[] = [];
    const kept = keptPerObject((key: { name: string }, suffix: string, count?: number) => {
      calls.push(`${key.name}${suffix}${count ?? ''}`);
      return { text: `${key.name}${suffix}` };
    });
    return { calls, kept };
  };

  it.each([
    ['the same object and values', (a: { name: string }) => [a, '!', 1] as const, 1],
    ['another value', () => [{ name: 'a' }, '?', 1] as const, 2],
    ['a value left out', (a: { name: string }) => [a, '!'] as const, 2],
    ['another object with the same fields', () => [{ name: 'a' }, '!', 1] as const, 2],
  ])('%s', (_, second, computed) => {
    const { calls, kept } = counted();
    const a = { name: 'a' };
    const first = kept(a, '!', 1);
    const args = second(a);
    const again = kept(args[0], args[1], args[2]);
    expect(calls).toHaveLength(computed);
    if (computed === 1) expect(again).toBe(first);
    else expect(again).not.toBe(first);
  });

  it('keeps one answer per object, the last one', () => {
    const { calls, kept } = counted();
    const a = { name: 'a' };
    const b = { name: 'b' };
    kept(a, '!');
    kept(b, '!');
    kept(a, '?');
    expect(kept(b, '!').text).toBe('b!');
    expect(kept(a, '?').text).toBe('a?');
    kept(a, '!');
    expect(calls).toEqual(['a!', 'b!', 'a?', 'a!']);
  });
});
