// Which preview a file gets: by MIME type first, then by the extension of its name, then of the
// URL's path.

export type PreviewType = 'image' | 'video' | 'audio' | 'pdf' | 'document' | 'spreadsheet' | 'text';

const EXTENSIONS: ReadonlyArray<[PreviewType, readonly string[]]> = [
  ['image', ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'svg']],
  // Video comes before audio so "webm" previews as video.
  ['video', ['mp4', 'webm', 'mov', 'm4v', 'avi', 'mkv']],
  ['audio', ['mp3', 'wav', 'm4a', 'aac', 'ogg', 'webm']],
  ['pdf', ['pdf']],
  ['document', ['doc', 'docx']],
  ['spreadsheet', ['xls', 'xlsx']],
  ['text', ['txt', 'log', 'text']],
];

function byMimeType(mimeType: string): PreviewType | undefined {
  const type = mimeType.trim().toLowerCase();
  if (!type) return undefined;
  for (const prefix of ['image', 'video', 'audio', 'text'] as const)
    if (type.startsWith(`${prefix}/`)) return prefix;
  if (type === 'application/pdf') return 'pdf';
  if (
    type === 'application/msword' ||
    type.includes('wordprocessingml.document') ||
    type.includes('ms-word')
  )
    return 'document';
  if (
    type === 'application/vnd.ms-excel' ||
    type.includes('spreadsheetml.sheet') ||
    type.includes('ms-excel')
  )
    return 'spreadsheet';
  return undefined;
}

export function extensionOf(name: string | undefined): string {
  const match = /\.([A-Za-z0-9]+)$/.exec((name ?? '').trim());
  return match ? match[1]!.toLowerCase() : '';
}

function byExtension(extension: string): PreviewType | undefined {
  if (!extension) return undefined;
  return EXTENSIONS.find(([, list]) => list.includes(extension))?.[0];
}

function urlPath(url: string | undefined): string {
  if (!url?.trim()) return '';
  try {
    return new URL(url.trim(), 'http://preview.invalid/').pathname;
  } catch {
    return '';
  }
}

/** The preview a file gets, or undefined when it cannot be previewed. */
export function detectPreviewType(
  fileName?: string,
  mimeType?: string,
  url?: string,
): PreviewType | undefined {
  return (
    byMimeType(mimeType ?? '') ??
    byExtension(extensionOf(fileName)) ??
    byExtension(extensionOf(urlPath(url)))
  );
}
