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

export function base64ToBlob(base64: string, type: string): Blob {
  return new Blob([base64ToBytes(base64) as BlobPart], { type });
}

const PNG_DATA_URL_PREFIX = 'data:image/png;base64,';

/** Removes the "data:image/png;base64," prefix when present. */
export function stripPngDataUrlPrefix(value: string): string {
  return value.startsWith(PNG_DATA_URL_PREFIX) ? value.slice(PNG_DATA_URL_PREFIX.length) : value;
}

export function pngDataUrl(base64: string): string {
  return `${PNG_DATA_URL_PREFIX}${base64}`;
}
