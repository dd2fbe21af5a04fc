// Standard, padded Base64 for texts and bytes.

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function binaryToBytes(binary: string): Uint8Array {
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function base64ToBytes(base64: string): Uint8Array {
  return binaryToBytes(atob(base64));
}

// Texts of seven-bit characters only are their own UTF-8 bytes: they skip the encoder.
function isSevenBit(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) if (text.charCodeAt(i) > 0x7f) return false;
  return true;
}
const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder('utf-8', { fatal: true });

/** The UTF-8 bytes of the text in Base64; an unpaired surrogate is encoded as U+FFFD. */
export function textToBase64(text: string): string {
  if (isSevenBit(text)) return btoa(text);
  return bytesToBase64(utf8Encoder.encode(text));
}

/** Reads Base64 as UTF-8 text; throws on bytes that are not UTF-8. */
export function base64ToText(base64: string): string {
  const binary = atob(base64);
  return isSevenBit(binary) ? binary : utf8Decoder.decode(binaryToBytes(binary));
}

// Base64 characters decoded per part of a blob: a multiple of 4, so that every part but the last
// is whole groups without padding.
const BLOB_PART_CHARS = 4 * 1024 * 1024;
const ASCII_WHITESPACE = /[\t\n\f\r ]+/g;

/**
 * The bytes of Base64 text as a blob, decoded a part at a time: the page never holds the whole
 * decoded bytes (nor a binary string of them) beside the text, only one part's.
 */
export function base64ToBlob(base64: string, type: string, partChars = BLOB_PART_CHARS): Blob {
  const step = Math.max(4, partChars - (partChars % 4));
  // atob skips ASCII whitespace; parts are cut on group boundaries, so it goes first
  const text = /[\t\n\f\r ]/.test(base64) ? base64.replace(ASCII_WHITESPACE, '') : base64;
  const parts: Blob[] = [];
  for (let at = 0; at < text.length; at += step)
    parts.push(new Blob([base64ToBytes(text.slice(at, at + step)) as BlobPart]));
  return new Blob(parts, { type });
}

const PNG_DATA_URL_PREFIX = 'data:image/png;base64,';

/** Removes the "data:image/png;base64," prefix when present. */
export function stripPngDataUrlPrefix(value: string): string {
  return value.startsWith(PNG_DATA_URL_PREFIX) ? value.slice(PNG_DATA_URL_PREFIX.length) : value;
}

export function pngDataUrl(base64: string): string {
  return `${PNG_DATA_URL_PREFIX}${base64}`;
}
