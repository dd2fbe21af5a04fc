// Sticker images kept in the media cache under "sticker:<package>:<sticker>" and held by the page
// while it runs: read back from the cache, else from the package's ZIP (downloaded once at a time
// per package).
import { downloadStickerPackage } from '@/api';
import { createLogger } from '@/lib/logger';
import { getCachedMediaBlob, putCachedMedia, stickerMediaId } from '../../media/mediaCache';
import { readStickerArchive } from './stickerArchive';

const log = createLogger('StickerImages');

interface HeldImage {
  blob: Blob;
  url: string;
}

const held = new Map<string, HeldImage>();
const downloads = new Map<string, Promise<void>>();

export const stickerImageKey = stickerMediaId;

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
      await putCachedMedia(key, blob).catch((error: unknown) =>
        log.info('sticker image not cached', { key, error: String(error) }),
      );
    }
    log.info('sticker package stored', { packageId, stickers: entries.length });
  })().finally(() => downloads.delete(packageId));
  downloads.set(packageId, run);
  return run;
}

/** Holds the stickers the media cache kept from an earlier download. */
async function holdFromCache(packageId: string, stickerIds: readonly string[]): Promise<void> {
  for (const id of stickerIds) {
    const key = stickerImageKey(packageId, id);
    if (held.has(key)) continue;
    const blob = await getCachedMediaBlob(key);
    if (blob && !held.has(key)) held.set(key, { blob, url: URL.createObjectURL(blob) });
  }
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
    await holdFromCache(packageId, stickerIds);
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
