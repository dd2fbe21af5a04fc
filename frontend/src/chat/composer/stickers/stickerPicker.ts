// The sticker side of the emoji panel: the packages as the picker shows them, opening (and
// downloading) one, and the send input of a chosen sticker.
import type { SendInput } from '../../chatMappers';
import { STICKER_DOWNLOAD_FAILED } from './stickerArchive';
import { resolveStickerImages } from './stickerImages';
import {
  downloadedPackageIds,
  loadStickerPackageDetails,
  loadStickerPackageList,
  recordPackageDownloaded,
} from './stickerPackages';

export const DEFAULT_PACKAGE_NAME = '貼圖包';
export const PACKAGE_ICON = '🧩';
export const INVALID_STICKER = '貼圖資源無效';

export interface PickerSticker {
  id: string;
  packId: string;
  fileId: string;
  stickerId: string;
  url: string;
}

export interface PickerPackage {
  id: string;
  name: string;
  icon: string;
  iconId?: string;
  iconUrl?: string;
  isDownloaded: boolean;
  stickers: PickerSticker[];
}

export async function loadPickerPackages(): Promise<PickerPackage[]> {
  const list = await loadStickerPackageList();
  const downloaded = downloadedPackageIds();
  return list.map((entry) => ({
    id: entry.id,
    name: entry.name ?? DEFAULT_PACKAGE_NAME,
    icon: PACKAGE_ICON,
    iconId: entry.iconId,
    isDownloaded: downloaded.has(entry.id),
    stickers: [],
  }));
}

const opening = new Map<string, Promise<PickerSticker[]>>();

async function openPackage(packageId: string): Promise<PickerSticker[]> {
  const details = await loadStickerPackageDetails(packageId);
  const urls = await resolveStickerImages(
    details.id,
    details.stickers.map((sticker) => sticker.id),
  );
  const stickers = details.stickers.flatMap((sticker): PickerSticker[] => {
    const url = urls.get(sticker.id);
    if (!url) return [];
    return [
      { id: sticker.id, packId: details.id, fileId: sticker.fileId, stickerId: sticker.id, url },
    ];
  });
  recordPackageDownloaded(packageId);
  return stickers;
}

/**
 * The stickers of a package with their images, downloading it when needed (once at a time per
 * package); the package is then recorded as downloaded. Throws the text to show on failure.
 */
export function openStickerPackage(packageId: string): Promise<PickerSticker[]> {
  const running = opening.get(packageId);
  if (running) return running;
  const run = openPackage(packageId)
    .catch((error: unknown) => {
      throw new Error(
        error instanceof Error && error.message ? error.message : STICKER_DOWNLOAD_FAILED,
      );
    })
    .finally(() => opening.delete(packageId));
  opening.set(packageId, run);
  return run;
}

/** The pack's icon: its own URL, else its first sticker's image, else the puzzle piece. */
export const packageIconOf = (pack: PickerPackage): string | null =>
  pack.iconUrl ?? pack.stickers[0]?.url ?? null;

export function stickerSendInput(roomId: string, sticker: PickerSticker): SendInput {
  if (!sticker.url || !sticker.fileId) throw new Error(INVALID_STICKER);
  return {
    roomId,
    type: 'sticker',
    text: '',
    attachment: {
      stickerId: sticker.stickerId,
      packageId: sticker.packId,
      fileId: sticker.fileId,
      fileUrl: sticker.url,
      fileName: `sticker-${sticker.stickerId}`,
      mimeType: 'image/webp',
    },
  };
}
