// How much of a message's text the page lays out at once: a bubble shows its first
// BUBBLE_TEXT_LIMIT characters (the whole text stays stored and opens on demand), a room row its
// first PREVIEW_TEXT_LIMIT. A pushed text may be megabytes long.

export const BUBBLE_TEXT_LIMIT = 4000;
export const PREVIEW_TEXT_LIMIT = 200;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/** The first `limit` characters of `text` (never half a surrogate pair), and whether it was cut. */
export function cappedText(text: string, limit: number): { shown: string; cut: boolean } {
  if (text.length <= limit) return { shown: text, cut: false };
  const end = isHighSurrogate(text.charCodeAt(limit - 1)) ? limit - 1 : limit;
  return { shown: `${text.slice(0, end)}…`, cut: true };
}
