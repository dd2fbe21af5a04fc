// The one mapping from a statement parameter to the value SQLite binds, as the shell applies it:
// null and undefined bind NULL, booleans 1 and 0, numbers and texts as they are (texts made
// well-formed), a wrapped text parameter as its decoded text, other objects and arrays as JSON
// with sorted keys. The browser client and the test shell bind through it.
import { base64ToText } from '@/lib/base64';
import { DB_PARAM_MARKER } from '@/shell';

export type BoundValue = number | string | null;

/** Replaces every unpaired UTF-16 surrogate by U+FFFD. */
export function wellFormedText(text: string): string {
  const native = (text as { toWellFormed?: () => string }).toWellFormed;
  if (typeof native === 'function') return native.call(text);
  return text.replace(
    /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
    '\uFFFD',
  );
}

/** Positions of the unpaired surrogates of a text. */
export function unpairedSurrogateIndexes(text: string): number[] {
  const indexes: number[] = [];
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i += 1;
      else indexes.push(i);
    } else if (unit >= 0xdc00 && unit <= 0xdfff) {
      indexes.push(i);
    }
  }
  return indexes;
}

/** JSON text with the keys of every object sorted, as the shell writes object parameters. */
export function sortedJson(value: unknown): string {
  return JSON.stringify(value, (_key, inner: unknown) => {
    if (inner && typeof inner === 'object' && !Array.isArray(inner)) {
      return Object.fromEntries(
        Object.entries(inner as Record<string, unknown>).sort(([a], [b]) =>
          a < b ? -1 : a > b ? 1 : 0,
        ),
      );
    }
    return inner;
  });
}

function wrappedText(record: Record<string, unknown>): string | null {
  if (record[DB_PARAM_MARKER] !== 'string' || record.encoding !== 'base64') return null;
  if (typeof record.value !== 'string') return null;
  try {
    return base64ToText(record.value);
  } catch {
    return null;
  }
}

export function bindValue(value: unknown): BoundValue {
  if (value === null || value === undefined) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'number') return value;
  if (typeof value === 'bigint') return Number(value);
  if (typeof value === 'string') return wellFormedText(value);
  if (typeof value === 'object' && !Array.isArray(value)) {
    const text = wrappedText(value as Record<string, unknown>);
    if (text !== null) return text;
  }
  return sortedJson(value);
}

export function bindValues(params: readonly unknown[] | undefined): BoundValue[] {
  return (params ?? []).map(bindValue);
}

/** A parameter as a failed write logs it: never the text of a string (it may be a token). */
export interface DescribedParam {
  index: number;
  type: string;
  value?: number | boolean | null;
  length?: number;
  hasInvalidUtf16?: boolean;
  invalidUtf16Indexes?: number[];
}

export function describeParam(value: unknown, index: number): DescribedParam {
  if (value === null || value === undefined) return { index, type: 'null', value: null };
  if (typeof value === 'string') {
    const invalid = unpairedSurrogateIndexes(value);
    return {
      index,
      type: 'string',
      length: value.length,
      hasInvalidUtf16: invalid.length > 0,
      invalidUtf16Indexes: invalid,
    };
  }
  if (typeof value === 'number' || typeof value === 'boolean') {
    return { index, type: typeof value, value };
  }
  return { index, type: Array.isArray(value) ? 'array' : typeof value };
}

export function describeParams(params: readonly unknown[] | undefined): DescribedParam[] {
  return (params ?? []).map(describeParam);
}
