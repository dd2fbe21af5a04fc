import { describe, expect, it } from 'vitest';
import { parseObject } from './objectText';

describe('parseObject', () => {
  const given = { a: 1 };

  it('answers an object as it is', () => {
    expect(parseObject(given)).toBe(given);
  });

  it.each([
    ['an object text', '{"a":1,"b":{"c":"d"}}', { a: 1, b: { c: 'd' } }],
    ['leading white space', ' \n\t{"a":1}', { a: 1 }],
    ['trailing white space', '{"a":1}\n ', { a: 1 }],
    ['an empty object', '{}', {}],
  ])('reads %s', (_name, value, expected) => {
    expect(parseObject(value)).toEqual(expected);
  });

  it.each([
    ['null', null],
    ['undefined', undefined],
    ['a number', 7],
    ['a boolean', true],
    ['an array', [{ a: 1 }]],
    ['an array text', '[{"a":1}]'],
    ['a number text', '12'],
    ['a quoted text', '"{"'],
    ['broken JSON', '{"a":'],
    ['plain text', 'hello'],
    ['an empty text', ''],
    ['a text that ends as null', '{} null'],
  ])('answers null for %s', (_name, value) => {
    expect(parseObject(value)).toBeNull();
  });
});
