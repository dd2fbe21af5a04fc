// Sticker images held in page memory under "sticker:<package>:<sticker>" until the media cache
// keeps them: filled from the package's ZIP, downloaded once at a time per package.
import { downloadStickerPackage } from '@/api';
import { createLogger } from '@/lib/logger';
import { readStickerArchive } from './stickerArchive';

const log = createLogger('StickerImages');

interface HeldImage {
  blob: Blob;
  url: string;
}

const held = new Map<string, HeldImage>();
const downloads = new Map<string, Promise<void>>();

export const stickerImageKey = (packageId: string, stickerId: string) =>
  `sticker:${packageId}:${stickerId}`;

export function heldStickerImage(packageId: string, stickerId: string): HeldImage | undefined {
  return held.get(stickerImageKey(packageId, stickerId));
}

/** Downloads the package's ZIP (once at a time) and keeps its sticker images. */
export function downloadStickerImages(
  packageId: string,
  stickerIds: readonly string[],
): Promise<void> {
  const running = downloads.get(packageId);
  if (running) return running;
  const run = (async () => {
    const archive = await downloadStickerPackage(packageId);
    const entries = readStickerArchive(archive, new Set(stickerIds));
    for (const entry of entries) {
      const key = stickerImageKey(packageId, entry.stickerId);
      const previous = held.get(key);
      if (previous) URL.revokeObjectURL(previous.url);
      const blob = new Blob([entry.bytes as BlobPart], { type: entry.mimeType });
      held.set(key, { blob, url: URL.createObjectURL(blob) });
    }
    log.info('sticker package stored', { packageId, stickers: entries.length });
  })().finally(() => downloads.delete(packageId));
  downloads.set(packageId, run);
  return run;
}

/**
 * The image URLs of a package's stickers by id: the package is downloaded once when any of them
 * is not held yet; stickers the archive lacks stay out.
 */
export async function resolveStickerImages(
  packageId: string,
  stickerIds: readonly string[],
): Promise<Map<string, string>> {
  if (stickerIds.length === 0) return new Map();
  if (stickerIds.some((id) => !heldStickerImage(packageId, id)))
    await downloadStickerImages(packageId, stickerIds);
  const urls = new Map<string, string>();
  for (const id of stickerIds) {
    const image = heldStickerImage(packageId, id);
    if (image) urls.set(id, image.url);
  }
  return urls;
}

export function forgetStickerImages(): void {
  for (const image of held.values()) URL.revokeObjectURL(image.url);
  held.clear();
  downloads.clear();
}
