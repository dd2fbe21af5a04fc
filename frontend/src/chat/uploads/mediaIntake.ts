// Which picked or pasted files the composer takes as images and videos: the accept list, the
// 100 MB per-file and 250 MB per-pick limits, the free slots of the tray, and the names given to
// unnamed clipboard media.
import { createLogger } from '@/lib/logger';

const log = createLogger('MediaIntake');

export const MAX_PENDING_MEDIA = 9;
export const MAX_MEDIA_BYTES = 104857600;
export const MAX_PICK_BYTES = 262144000;

export const IMAGE_EXTENSIONS = [
  'avif',
  'bmp',
  'gif',
  'heic',
  'heif',
  'jpeg',
  'jpg',
  'png',
  'webp',
];
export const VIDEO_EXTENSIONS = [
  '3g2',
  '3gp',
  'avi',
  'm4v',
  'mkv',
  'mov',
  'mp4',
  'mpeg',
  'mpg',
  'ogv',
  'webm',
];

/** The file input's accept list: the two MIME families and every accepted extension. */
export const MEDIA_ACCEPT = [
  'image/*',
  'video/*',
  ...[...IMAGE_EXTENSIONS, ...VIDEO_EXTENSIONS].map((extension) => `.${extension}`),
].join(',');

export type MediaKind = 'image' | 'video';

const extensionOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
};

const isSvg = (file: Pick<File, 'name' | 'type'>) =>
  file.type.toLowerCase() === 'image/svg+xml' || extensionOf(file.name) === 'svg';

/** The media kind of a file: by MIME type, else by extension; SVG is never taken. */
export function mediaKindOf(file: Pick<File, 'name' | 'type'>): MediaKind | null {
  if (isSvg(file)) return null;
  const type = file.type.toLowerCase();
  if (type.startsWith('image/')) return 'image';
  if (type.startsWith('video/')) return 'video';
  const extension = extensionOf(file.name);
  if (IMAGE_EXTENSIONS.includes(extension)) return 'image';
  if (VIDEO_EXTENSIONS.includes(extension)) return 'video';
  return null;
}

export interface IntakeTexts {
  tooMany: string;
  /** The name is put in front: "a.mp4 超過 100 MB 上限". */
  tooLargeSuffix: string;
  totalTooLarge: string;
}

export interface IntakeResult {
  accepted: Array<{ file: File; kind: MediaKind }>;
  /** Texts to show, each once, in the order they arose. */
  notices: string[];
}

/**
 * Sorts chosen files: over 100 MB each or past 250 MB in total they are dropped, as are those not
 * images or videos (logged) and those beyond the free slots.
 */
export function takeInMedia(
  files: readonly File[],
  freeSlots: number,
  texts: IntakeTexts,
): IntakeResult {
  const accepted: IntakeResult['accepted'] = [];
  const notices: string[] = [];
  const notice = (text: string) => {
    if (!notices.includes(text)) notices.push(text);
  };
  let total = 0;
  for (const file of files) {
    const kind = mediaKindOf(file);
    if (!kind) {
      log.info('not an image or video, dropped', { name: file.name, type: file.type });
      continue;
    }
    if (file.size > MAX_MEDIA_BYTES) {
      notice(`${file.name}${texts.tooLargeSuffix}`);
      continue;
    }
    if (total + file.size > MAX_PICK_BYTES) {
      notice(texts.totalTooLarge);
      continue;
    }
    if (accepted.length >= Math.max(0, freeSlots)) {
      notice(texts.tooMany);
      continue;
    }
    total += file.size;
    accepted.push({ file, kind });
  }
  return { accepted, notices };
}

const EXTENSION_BY_TYPE: Record<string, string> = {
  'image/avif': 'avif',
  'image/bmp': 'bmp',
  'image/gif': 'gif',
  'image/heic': 'heic',
  'image/heif': 'heif',
  'image/jpeg': 'jpg',
  'image/png': 'png',
  'image/webp': 'webp',
  'video/mp4': 'mp4',
  'video/ogg': 'ogv',
  'video/quicktime': 'mov',
  'video/webm': 'webm',
  'video/x-matroska': 'mkv',
  'video/x-msvideo': 'avi',
};

/** A clipboard file without a name: "clipboard-" + kind + "-" + milliseconds + "." + extension. */
export function clipboardMediaName(kind: MediaKind, type: string, now: number): string {
  const extension = EXTENSION_BY_TYPE[type.toLowerCase()] ?? (kind === 'image' ? 'png' : 'mp4');
  return `clipboard-${kind}-${now}.${extension}`;
}

export interface ClipboardFiles {
  media: File[];
  /** Images the composer cannot take (SVG among them). */
  unsupportedImages: File[];
  others: File[];
}

const sameFile = (a: File, b: File) =>
  a.name === b.name && a.size === b.size && a.type === b.type && a.lastModified === b.lastModified;

/** The clipboard's files, duplicates removed, split into media and the rest; unnamed media named. */
export function splitClipboardFiles(files: readonly File[], now: number): ClipboardFiles {
  const unique: File[] = [];
  for (const file of files) if (!unique.some((seen) => sameFile(seen, file))) unique.push(file);
  const result: ClipboardFiles = { media: [], unsupportedImages: [], others: [] };
  for (const file of unique) {
    const kind = mediaKindOf(file);
    if (kind) {
      result.media.push(
        file.name
          ? file
          : new File([file], clipboardMediaName(kind, file.type, now), {
              type: file.type,
              lastModified: file.lastModified,
            }),
      );
    } else if (isSvg(file) || file.type.toLowerCase().startsWith('image/')) {
      result.unsupportedImages.push(file);
    } else result.others.push(file);
  }
  return result;
}

/** Whether the clipboard's types suggest an image the page cannot see, or carry no text. */
export function clipboardHintsImage(types: readonly string[]): boolean {
  if (!types.some((type) => type.startsWith('text/'))) return true;
  return types.some((type) => {
    const lower = type.toLowerCase();
    return (
      type === 'Files' ||
      lower.startsWith('image/') ||
      ['image', 'png', 'tiff', 'bitmap'].some((hint) => lower.includes(hint))
    );
  });
}
