// Reading the loosely typed fields of call notices and messages.
import { parseObject } from '@/lib/objectText';

export type Raw = Record<string, unknown>;

export const isRecord = (value: unknown): value is Raw =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A text that is not blank after trimming (the text as it came), else undefined. */
export function text(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() ? value : undefined;
}

/** A finite number, else undefined. */
export function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The first field of `keys` holding a non-blank text. */
export function firstText(record: Raw | undefined, keys: readonly string[]): string | undefined {
  if (!record) return undefined;
  for (const key of keys) {
    const value = text(record[key]);
    if (value !== undefined) return value;
  }
  return undefined;
}

/** Drops undefined fields, so records compare by what they hold. */
export function compact<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

/** A record given as an object, or as JSON text of one. */
export function recordOf(value: unknown): Raw | undefined {
  return parseObject(value) ?? undefined;
}

/** The names a notice may give its caller, in the order they count. */
export const CALLER_NAME_KEYS = [
  'creatorName',
  'initiatorName',
  'operatorName',
  'principalName',
  'creatorDisplayName',
  'initiatorDisplayName',
] as const;

/** The ids a notice or message may give its caller, in the order they count. */
export const INITIATOR_ID_KEYS = [
  'creatorId',
  'initiatorId',
  'creatorPrincipalId',
  'principalId',
  'operatorId',
] as const;

export const DEVICE_TYPES = ['android', 'ios', 'pc', 'mac', 'windows', 'web'] as const;
