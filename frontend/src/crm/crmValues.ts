// The value rules of customer records: texts, channels and their badge letters, avatars, label
// colours and the display name.

export const UNNAMED_CUSTOMER = '未命名客戶';

export type Raw = Record<string, unknown>;

export const isRaw = (value: unknown): value is Raw =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A text as it is; numbers as their decimal text; anything else null. */
export function textOf(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

/** A trimmed, non-empty text, else null. */
export function idOf(value: unknown): string | null {
  const text = textOf(value)?.trim();
  return text ? text : null;
}

/** A finite number, else null; numeric texts are read. */
export function numberOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim()) {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

export type CrmChannel = 'line' | 'facebook' | 'instagram' | 'whatsapp' | 'webchat';

export function normalizeChannel(value: unknown): CrmChannel {
  const text = textOf(value)?.trim().toLowerCase() ?? '';
  if (text === 'line' || text === 'facebook' || text === 'instagram' || text === 'whatsapp') {
    return text;
  }
  return 'webchat';
}

const BADGES: Record<string, string> = { line: 'L', facebook: 'F', instagram: 'I', whatsapp: 'W' };

export function statusBadgeOf(channel: unknown): string | null {
  const text = textOf(channel)?.trim().toLowerCase() ?? '';
  return BADGES[text] ?? null;
}

/** A name missing on the server reads "未命名客戶". */
export function nameOrUnnamed(value: unknown): string {
  const text = textOf(value)?.trim();
  return text ? text : UNNAMED_CUSTOMER;
}

/** The trimmed alias when non-empty, else the trimmed name. */
export function displayName(client: { alias?: string | null; name?: string | null }): string {
  const alias = client.alias?.trim();
  if (alias) return alias;
  return client.name?.trim() || UNNAMED_CUSTOMER;
}

const AVATAR_ID = /^[A-Za-z0-9._-]{1,200}$/;

/** An http(s) URL or a plain avatar id; anything else (javascript:, data:, markup) is dropped. */
export function avatarOf(value: unknown): string | null {
  const text = textOf(value)?.trim();
  if (!text) return null;
  if (AVATAR_ID.test(text)) return text;
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export const LABEL_PALETTE = [
  '#1e88e5',
  '#43a047',
  '#fb8c00',
  '#8e24aa',
  '#e53935',
  '#00897b',
  '#3949ab',
  '#6d4c41',
] as const;

/** The palette's colour for a label, picked by its name and position. */
export function paletteColor(name: string, position: number): string {
  let hash = 0;
  for (const char of name) hash = (hash * 31 + char.codePointAt(0)!) >>> 0;
  return LABEL_PALETTE[(hash + position) % LABEL_PALETTE.length]!;
}

const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTIONAL = /^(?:rgb|rgba|hsl|hsla)\(\s*[0-9.%\s,/+-]+\)$/i;
const NAMED = /^[a-z]{3,20}$/i;

/** A colour the page can use as a CSS colour value, else null. */
export function cssColorOf(value: unknown): string | null {
  const text = textOf(value)?.trim();
  if (!text) return null;
  if (!HEX.test(text) && !FUNCTIONAL.test(text) && !NAMED.test(text)) return null;
  if (typeof CSS !== 'undefined' && typeof CSS.supports === 'function') {
    return CSS.supports('color', text) ? text : null;
  }
  return text;
}

/** The label's own colour when the page can use it, else the palette's. */
export function labelColor(label: { name: string; color?: string | null }, position: number) {
  return cssColorOf(label.color) ?? paletteColor(label.name, position);
}

/** A JSON array of texts, read leniently. */
export function textList(value: unknown): string[] {
  let parsed = value;
  if (typeof value === 'string') {
    try {
      parsed = JSON.parse(value);
    } catch {
      return [];
    }
  }
  return Array.isArray(parsed)
    ? parsed.filter((item): item is string => typeof item === 'string')
    : [];
}

/** "x, else y" over texts: the first non-empty value. */
export function firstText(...values: unknown[]): string | null {
  for (const value of values) {
    const text = textOf(value);
    if (text !== null && text !== '') return text;
  }
  return null;
}

/** Flags stored as 1/0. */
export const flagOf = (value: unknown): boolean => value === 1 || value === true || value === '1';
