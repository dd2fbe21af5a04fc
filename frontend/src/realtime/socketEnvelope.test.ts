import { describe, expect, it, vi } from 'vitest';
import type { Logger } from '@/lib/logger';
import { createDropReporter } from './dropReporter';
import { ackRecord, parseSocketEnvelope } from './socketEnvelope';

describe('parseSocketEnvelope', () => {
  const base = { name: 'Lumo.Notice', code: 'ToDo', event: 'Add' };
  it.each([
    ['an object', { ...base, content: { id: 't1' } }, { ...base, content: { id: 't1' } }],
    [
      'text beginning with "{"',
      `  ${JSON.stringify({ ...base, content: 'x' })} `,
      { ...base, content: 'x' },
    ],
    [
      'numeric sequence and text tenant',
      { ...base, sequence: 7, tenantId: 'T' },
      { ...base, sequence: 7, tenantId: 'T' },
    ],
    [
      'sequence as text and numeric tenant are left out',
      { ...base, sequence: '7', tenantId: 3 },
      { ...base },
    ],
    [
      'a short name',
      { ...base, name: 'Notice', code: 'SocketIO', event: 'ForceOffline' },
      { name: 'Notice', code: 'SocketIO', event: 'ForceOffline' },
    ],
  ])('builds the envelope of %s', (_label, payload, expected) => {
    const parsed = parseSocketEnvelope(payload);
    expect(parsed).toEqual({ ok: true, envelope: { content: undefined, ...expected } });
  });

  it.each([
    ['unparsable JSON text', '{"name": ', 'unparsable-text'],
    ['text that is not JSON', 'hello', 'not-an-object'],
    ['an array', [base], 'not-an-object'],
    ['null', null, 'not-an-object'],
    ['a number', 5, 'not-an-object'],
    ['an empty code', { ...base, code: '' }, 'missing-field'],
    ['a missing event', { name: base.name, code: base.code }, 'missing-field'],
    ['a numeric name', { ...base, name: 1 }, 'missing-field'],
  ])('drops %s', (_label, payload, reason) => {
    expect(parseSocketEnvelope(payload)).toEqual({ ok: false, reason });
  });

  it('keeps the acknowledgement function and answers with the envelope name', () => {
    const callback = vi.fn();
    const parsed = parseSocketEnvelope({ ...base }, callback);
    if (!parsed.ok) throw new Error('not parsed');
    parsed.envelope.callback?.(ackRecord(parsed.envelope));
    expect(callback).toHaveBeenCalledWith({ name: 'Lumo.Notice', ack: true, action: 'received' });
  });
});

describe('drop reporter', () => {
  it('writes one line a minute with the count of the others and never the content', () => {
    const lines: unknown[][] = [];
    const log = { warn: (...args: unknown[]) => lines.push(args) } as unknown as Logger;
    let now = 0;
    const reporter = createDropReporter(log, () => now);
    reporter.report('missing-field', { secret: 'do-not-log' });
    now = 10_000;
    reporter.report('not-an-object', 'also-secret');
    reporter.report('not-an-object', 'x');
    now = 60_000;
    reporter.report('unparsable-text', '{bad');
    expect(lines).toHaveLength(2);
    expect(lines[0][1]).toEqual({
      reason: 'missing-field',
      type: 'object',
      size: 23,
      othersSinceLastReport: 0,
    });
    expect(lines[1][1]).toEqual({
      reason: 'unparsable-text',
      type: 'string',
      size: 4,
      othersSinceLastReport: 2,
    });
    expect(JSON.stringify(lines)).not.toContain('secret');
  });
});
