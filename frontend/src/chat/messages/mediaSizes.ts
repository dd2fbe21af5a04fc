// Bubble geometry and the short texts of media: image display sizes, the video box, durations,
// byte sizes, file labels and shortened file names.

export interface Size {
  width: number;
  height: number;
}

const DEFAULT_IMAGE = 320;
const APP_MEDIA = 135;
const APP_MEDIA_MIN = 40;
const APP_MEDIA_MAX = 200;
const LONG_RATIO = 3;
const LONG_MAX_WIDTH = 560;
const LONG_MAX_HEIGHT = 720;
const LONG_MIN_SHORT = 168;

export const VIDEO_BOX = { width: 405, height: 304, minWidth: 240, minHeight: 180 } as const;
export const STICKER_SIZE = 180;

const positive = (value: number | undefined): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The size an image bubble is drawn at; app-style media (such as GIF stickers) stay small. */
export function imageDisplaySize(
  width: number | undefined,
  height: number | undefined,
  appStyle = false,
): Size {
  if (!positive(width) || !positive(height)) {
    const edge = appStyle ? APP_MEDIA : DEFAULT_IMAGE;
    return { width: edge, height: edge };
  }
  if (appStyle) {
    const scale = APP_MEDIA / Math.max(width, height);
    return {
      width: Math.round(clamp(width * scale, APP_MEDIA_MIN, APP_MEDIA_MAX)),
      height: Math.round(clamp(height * scale, APP_MEDIA_MIN, APP_MEDIA_MAX)),
    };
  }
  const ratio = Math.max(width, height) / Math.min(width, height);
  if (ratio >= LONG_RATIO) {
    // Fit the box, then keep the short edge wide enough to see; the image is cropped to cover.
    const scale = Math.min(1, LONG_MAX_WIDTH / width, LONG_MAX_HEIGHT / height);
    const w = width * scale;
    const h = height * scale;
    return width >= height
      ? { width: Math.round(w), height: Math.round(Math.max(h, LONG_MIN_SHORT)) }
      : { width: Math.round(Math.max(w, LONG_MIN_SHORT)), height: Math.round(h) };
  }
  const scale = Math.min(1, DEFAULT_IMAGE / Math.max(width, height));
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

export const isAppStyleImage = (attachment: { mimeType?: string; fileUrl?: string }) =>
  attachment.mimeType?.toLowerCase() === 'image/gif' ||
  /\.gif(?:$|[?#])/i.test(attachment.fileUrl ?? '');

const two = (value: number) => String(value).padStart(2, '0');

/** A video's length as minutes and seconds of its rounded seconds. */
export function videoDurationText(seconds: number | undefined): string | undefined {
  if (!positive(seconds)) return undefined;
  const total = Math.round(seconds);
  return `${two(Math.floor(total / 60))}:${two(total % 60)}`;
}

/** A voice message's length: whole seconds and a double prime, 0 when unknown. */
export function voiceDurationText(seconds: number | undefined): string {
  return `${positive(seconds) ? Math.round(seconds) : 0}″`;
}

const oneDecimal = (value: number) => (Math.round(value * 10) / 10).toFixed(1);

/** A byte size with "B", then kilo or mega with one decimal (`suffix` "K"/"M" or "KB"/"MB"). */
export function byteSizeText(
  bytes: number | undefined,
  units: 'short' | 'long' = 'long',
): string | undefined {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return undefined;
  const [kilo, mega] = units === 'short' ? ['K', 'M'] : ['KB', 'MB'];
  if (bytes < 1024) return `${Math.round(bytes)}B`;
  if (bytes < 1024 * 1024) return `${oneDecimal(bytes / 1024)}${kilo}`;
  return `${oneDecimal(bytes / (1024 * 1024))}${mega}`;
}

const EXTENSION_LABELS: Record<string, string> = {
  ppt: 'PPT',
  pptx: 'PPT',
  doc: 'DOC',
  docx: 'DOC',
  xls: 'XLS',
  xlsx: 'XLS',
  pdf: 'PDF',
  zip: 'ZIP',
  rar: 'ZIP',
  '7z': 'ZIP',
  png: 'IMG',
  jpg: 'IMG',
  jpeg: 'IMG',
  gif: 'IMG',
  webp: 'IMG',
  mp4: 'VID',
  mov: 'VID',
  avi: 'VID',
  mkv: 'VID',
  mp3: 'AUD',
  wav: 'AUD',
  m4a: 'AUD',
  aac: 'AUD',
};

export function extensionOf(name: string | undefined): string | undefined {
  const match = /\.([^./\\]+)$/.exec(name ?? '');
  return match ? match[1] : undefined;
}

/** The icon label of a file: by its extension, else by its MIME type. */
export function fileLabelOf(name: string | undefined, mimeType?: string): string {
  const extension = extensionOf(name);
  if (extension)
    return EXTENSION_LABELS[extension.toLowerCase()] ?? extension.slice(0, 4).toUpperCase();
  const mime = (mimeType ?? '').toLowerCase();
  if (mime.startsWith('image/')) return 'IMG';
  if (mime.startsWith('video/')) return 'VID';
  if (mime.startsWith('audio/')) return 'AUD';
  return 'FILE';
}

const NAME_LIMIT = 25;

/** A file name of more than 25 characters, cut keeping its extension when it has one. */
export function shortFileName(name: string): string {
  const chars = Array.from(name);
  if (chars.length <= NAME_LIMIT) return name;
  const extension = extensionOf(name);
  if (extension) return `${chars.slice(0, 18).join('')}...${extension}`;
  return `${chars.slice(0, 22).join('')}...`;
}
