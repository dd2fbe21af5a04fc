// Sticker bubbles' images from the stickers held in page memory, until the media cache serves
// them: a sticker not held yet brings its package's ZIP down once.
import { createLogger } from '@/lib/logger';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia, setMessageMedia } from '../../messages/mediaSeam';
import { heldStickerImage, resolveStickerImages } from './stickerImages';
import { loadStickerPackageDetails } from './stickerPackages';

const log = createLogger('StickerImages');

/** The image of a sticker message, or undefined when its package has none for it. */
export async function stickerImageOf(message: ChatMessage): Promise<string | undefined> {
  const packageId = message.attachment?.packageId;
  const stickerId = message.attachment?.stickerId;
  if (!packageId || !stickerId) return undefined;
  const held = heldStickerImage(packageId, stickerId);
  if (held) return held.url;
  const details = await loadStickerPackageDetails(packageId);
  const urls = await resolveStickerImages(
    details.id,
    details.stickers.map((sticker) => sticker.id),
  );
  return urls.get(stickerId);
}

let installed = false;

/** Puts the held sticker images in front of the bubbles' media layer (once). */
export function installStickerMedia(): void {
  if (installed) return;
  installed = true;
  const previous = messageMedia();
  setMessageMedia({
    ...previous,
    resolveUrl: async (message, variant) => {
      if (variant === 'sticker') {
        const url = await stickerImageOf(message).catch((error: unknown) => {
          log.warn('sticker image not resolved', { id: message.id, error: String(error) });
          return undefined;
        });
        if (url) return url;
      }
      return previous.resolveUrl(message, variant);
    },
  });
}
