// Which texts name a stored file, and the file id carried by an attachment URL.

const PATH_WORDS = new Set([
  'base',
  'attachment',
  'download',
  'file',
  'original',
  'redirect',
  'thumb',
  'thumbnail',
  'url',
  'd',
  't',
]);

/** A file id: any non-empty text but the generic path words and hashes of 64+ hex digits. */
export function isFileId(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const text = value.trim();
  if (!text) return false;
  if (PATH_WORDS.has(text.toLowerCase())) return false;
  return !/^[0-9a-f]{64,}$/i.test(text);
}

const QUERY_KEYS = ['fileId', 'file_id', 'fileID'] as const;
const DOWNLOAD_PATH = ['base', 'attachment', /^v\d+$/, 'file', 'download'] as const;
// Relative attachment URLs are read against a base that is never contacted.
const DUMMY_BASE = 'http://attachment.invalid/';

function downloadPathEnd(segments: readonly string[]): number {
  for (let start = 0; start + DOWNLOAD_PATH.length <= segments.length; start += 1) {
    const matches = DOWNLOAD_PATH.every((step, offset) => {
      const segment = segments[start + offset]!.toLowerCase();
      return typeof step === 'string' ? segment === step : step.test(segment);
    });
    if (matches) return start + DOWNLOAD_PATH.length;
  }
  return -1;
}

/** The file id an attachment URL names, or undefined. */
export function fileIdFromUrl(value: unknown): string | undefined {
  if (typeof value !== 'string' || !value.trim()) return undefined;
  let url: URL;
  try {
    url = new URL(value.trim(), DUMMY_BASE);
  } catch {
    return undefined;
  }
  for (const key of QUERY_KEYS) {
    const id = url.searchParams.get(key);
    if (isFileId(id)) return id.trim();
  }
  const segments = url.pathname
    .split('/')
    .filter(Boolean)
    .map((segment) => {
      try {
        return decodeURIComponent(segment);
      } catch {
        return segment;
      }
    });
  const end = downloadPathEnd(segments);
  if (end < 0) return undefined;
  const rest = segments.slice(end);
  if (
    rest[0]?.toLowerCase() === 'redirect' &&
    rest[1]?.toLowerCase() === 'url' &&
    isFileId(rest[2])
  )
    return rest[2];
  const hex = [...rest].reverse().find((segment) => /^[0-9a-f]{24}$/i.test(segment));
  if (hex) return hex;
  return [...rest].reverse().find((segment) => /file/i.test(segment) && isFileId(segment));
}

/** The file id of an attachment: its own id when it is one, else one its URLs carry. */
export function attachmentFileId(attachment: {
  fileId?: string;
  fileUrl?: string;
  thumbnailUrl?: string;
}): string | undefined {
  if (isFileId(attachment.fileId)) return attachment.fileId.trim();
  return fileIdFromUrl(attachment.fileUrl) ?? fileIdFromUrl(attachment.thumbnailUrl);
}
