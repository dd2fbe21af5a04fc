// Wires the composer into the session: sticker packages prefetched after sign-in, sticker
// bubbles served from the held images, and the composer's and stickers' memory dropped at logout.
import { registerSessionHooks } from '@/auth/sessionHooks';
import { registerSessionResetListener, type SessionResetReason } from '@/auth/sessionReset';
import { installScreenshotRoute } from './composerScreenshot';
import { resetComposerStore } from './composerStore';
import { forgetStickerImages } from './stickers/stickerImages';
import { installStickerMedia } from './stickers/stickerMedia';
import { prefetchStickerPackages, resetStickerPackages } from './stickers/stickerPackages';

function onSessionReset(reason: SessionResetReason): void {
  if (reason !== 'reset') return;
  resetComposerStore();
  resetStickerPackages();
  forgetStickerImages();
}

export function installComposer(): void {
  registerSessionHooks({ loadStickerPackages: prefetchStickerPackages });
  registerSessionResetListener(onSessionReset);
  installStickerMedia();
  installScreenshotRoute();
}
