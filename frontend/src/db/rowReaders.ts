// Readers of the values in database rows: flags stored as 0 and 1, texts, numbers, and JSON text
// columns that fall back (with a warning) when their text does not parse.
import { createLogger } from '@/lib/logger';

const log = createLogger('DB');

/** A stored flag: any non-zero number (or "1", or true) is true. */
export function readFlag(value: unknown): boolean {
  if (typeof value === 'number') return value !== 0;
  if (typeof value === 'boolean') return value;
  if (typeof value === 'string') return value.trim() !== '' && value.trim() !== '0';
  return false;
}

/** A text column; null and other kinds read as undefined. */
export function readText(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return undefined;
}

export function readNumber(value: unknown): number | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) {
    return Number(value);
  }
  return undefined;
}

/**
 * A JSON text column: NULL or empty reads as `fallback`; text that does not parse reads as
 * `fallback` too, with a warning naming the column (never its content).
 */
export function readJson<T>(value: unknown, fallback: T, column: string): T {
  if (value === null || value === undefined || value === '') return fallback;
  if (typeof value !== 'string') return value as T;
  try {
    return JSON.parse(value) as T;
  } catch {
    log.warn('unreadable JSON column, using its fallback', { column, length: value.length });
    return fallback;
  }
}

/** A value as JSON text for a JSON column, or NULL when there is nothing to store. */
export function jsonText(value: unknown): string | null {
  return value === null || value === undefined ? null : JSON.stringify(value);
}

/** 1 or 0 for a flag column. */
export function flag(value: unknown): number {
  return value ? 1 : 0;
}
