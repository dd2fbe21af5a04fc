// JSON records in local storage that must never throw: unavailable storage or unreadable JSON
// read as a missing or unreadable value.

export interface StoredJson {
  /** Whether the key holds anything at all. */
  present: boolean;
  /** The parsed value; null when absent or unreadable. */
  value: unknown;
}

export function readStoredJson(key: string): StoredJson {
  let text: string | null = null;
  try {
    text = localStorage.getItem(key);
  } catch {
    text = null;
  }
  if (text === null) return { present: false, value: null };
  try {
    return { present: true, value: JSON.parse(text) as unknown };
  } catch {
    return { present: true, value: null };
  }
}

export function writeStoredJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage unavailable: the value still applies to this page
  }
}
