// The sticker side of the emoji panel: the packages as the picker shows them, opening (and
// downloading) one, and the send input of a chosen sticker.
import { translate } from '@/i18n';
import type { SendInput } from '../../chatMappers';
import { stickerDownloadFailedText } from './stickerArchive';
import { heldStickerImage, resolveStickerImages } from './stickerImages';
import {
  cachedStickerPackageDetails,
  downloadedPackageIds,
  loadStickerPackageDetails,
  loadStickerPackageList,
  recordPackageDownloaded,
} from './stickerPackages';

export const PACKAGE_ICON = '🧩';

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
    name: entry.name ?? translate('chat:composer.stickers.defaultName'),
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
        error instanceof Error && error.message ? error.message : stickerDownloadFailedText(),
      );
    })
    .finally(() => opening.delete(packageId));
  opening.set(packageId, run);
  return run;
}

/**
 * The pack's icon: its own URL, else its first sticker's image, else the image held for the first
 * sticker of its loaded details; null shows the puzzle piece.
 */
export function packageIconOf(pack: PickerPackage): string | null {
  const own = pack.iconUrl ?? pack.stickers[0]?.url;
  if (own) return own;
  const sticker = cachedStickerPackageDetails(pack.id)?.stickers[0];
  return (sticker && heldStickerImage(pack.id, sticker.id)?.url) ?? null;
}

export function stickerSendInput(roomId: string, sticker: PickerSticker): SendInput {
  if (!sticker.url || !sticker.fileId)
    throw new Error(translate('chat:composer.stickers.invalidSticker'));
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
