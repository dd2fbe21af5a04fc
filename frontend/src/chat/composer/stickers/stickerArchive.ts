// Reading a sticker package's ZIP: only the package's own full-size sticker images are inflated,
// and only when the archive declares at most 1,000 of them and 128 MiB in all.
import { translate } from '@/i18n';
import { unzipSync, type UnzipFileInfo } from 'fflate';

export const MAX_STICKER_ENTRIES = 1000;
export const MAX_STICKER_BYTES = 128 * 1024 * 1024;
export const stickerDownloadFailedText = () => translate('chat:composer.stickers.downloadFailed');

const IMAGE_NAME = /^(.+)\.(png|gif|webp|jpg|jpeg)$/i;
const MIME_TYPES: Record<string, string> = {
  gif: 'image/gif',
  webp: 'image/webp',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
};

export interface StickerImageEntry {
  stickerId: string;
  mimeType: string;
  bytes: Uint8Array;
}

/** The sticker id and type an entry stands for, or null when it is no sticker of the package. */
export function stickerEntryOf(
  path: string,
  stickerIds: ReadonlySet<string>,
): { stickerId: string; mimeType: string } | null {
  if (path.endsWith('/')) return null;
  const name = path.split('/').pop() ?? '';
  const match = IMAGE_NAME.exec(name);
  if (!match) return null;
  const [, stem, extension] = match as unknown as [string, string, string];
  if (stem.endsWith('_t') || !stickerIds.has(stem)) return null;
  return { stickerId: stem, mimeType: MIME_TYPES[extension.toLowerCase()] ?? 'image/png' };
}

/**
 * The sticker images of an archive. Throws "下載貼圖包失敗" for an unreadable archive or one
 * over the limits; nothing is inflated then.
 */
export function readStickerArchive(
  archive: Uint8Array,
  stickerIds: ReadonlySet<string>,
): StickerImageEntry[] {
  const wanted = (file: UnzipFileInfo) => stickerEntryOf(file.name, stickerIds) !== null;
  let count = 0;
  let declared = 0;
  try {
    // the first pass reads the directory only: every entry is declined
    unzipSync(archive, {
      filter: (file) => {
        if (wanted(file)) {
          count += 1;
          declared += file.originalSize;
        }
        return false;
      },
    });
  } catch {
    throw new Error(stickerDownloadFailedText());
  }
  if (count > MAX_STICKER_ENTRIES || declared > MAX_STICKER_BYTES)
    throw new Error(stickerDownloadFailedText());
  let files: Record<string, Uint8Array>;
  try {
    files = unzipSync(archive, { filter: wanted });
  } catch {
    throw new Error(stickerDownloadFailedText());
  }
  return Object.entries(files).map(([path, bytes]) => ({
    ...stickerEntryOf(path, stickerIds)!,
    bytes,
  }));
}
