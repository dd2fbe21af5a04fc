// Wires the composer into the session: sticker packages prefetched after sign-in, sticker
// bubbles served from the held images, and the composer's and stickers' memory dropped at logout.
import { registerSessionHooks } from '@/auth/sessionHooks';
import { registerSessionPart } from '@/session/accountSession';
import { installScreenshotRoute } from './composerScreenshot';
import { resetComposerStore } from './composerStore';
import { forgetStickerImages } from './stickers/stickerImages';
import { installStickerMedia } from './stickers/stickerMedia';
import { prefetchStickerPackages, resetStickerPackages } from './stickers/stickerPackages';

function forgetComposer(): void {
  resetComposerStore();
  resetStickerPackages();
  forgetStickerImages();
}

export function installComposer(): void {
  registerSessionHooks({ loadStickerPackages: prefetchStickerPackages });
  registerSessionPart({ name: 'composer', ends: ['sign-out'], drop: forgetComposer });
  installStickerMedia();
  installScreenshotRoute();
}
