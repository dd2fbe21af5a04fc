// Loosely typed payloads give their nested records either as objects or as JSON text of one
// (message content, notice content, stored columns); this reads both the same way.

/** An object, or JSON text of one; anything else (arrays, other values, broken JSON) is null. */
export function parseObject(value: unknown): Record<string, unknown> | null {
  if (isPlainRecord(value)) return value;
  if (typeof value !== 'string' || !value.trimStart().startsWith('{')) return null;
  try {
    const parsed: unknown = JSON.parse(value);
    return isPlainRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
