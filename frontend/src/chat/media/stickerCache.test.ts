import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { requestsOf } from '@/test/devPlatformShell';
import {
  forgetStickerImages,
  heldStickerImage,
  resolveStickerImages,
} from '../composer/stickers/stickerImages';
import { signedInSecretary } from '../testSupport';
import { getCachedMediaBlob, releaseCachedMediaUrls } from './mediaCache';
import { stubMediaGlobals } from './mediaGlobals.test-support';

const packageDownloads = async (platform: ReturnType<ReturnType<typeof withDevPlatform>>) =>
  (await requestsOf(platform)).filter((entry) =>
    entry.path?.includes('/base/sticker/package/v1/download/'),
  ).length;

describe('sticker images in the media cache', () => {
  const getPlatform = withDevPlatform();
  beforeEach(async () => {
    await signedInSecretary(getPlatform());
    forgetStickerImages();
    stubMediaGlobals('sticker');
  }, 30000);
  afterEach(() => {
    forgetStickerImages();
    releaseCachedMediaUrls();
    vi.unstubAllGlobals();
  });

  it('keeps stickers under sticker:package:sticker and reads them back without a second download', async () => {
    const platform = getPlatform();
    const first = await resolveStickerImages('pkg-demo-1', ['stk-smile', 'stk-heart']);
    expect(first.size).toBe(2);
    expect((await getCachedMediaBlob('sticker:pkg-demo-1:stk-smile'))?.size).toBe(
      heldStickerImage('pkg-demo-1', 'stk-smile')!.blob.size,
    );
    forgetStickerImages();
    const again = await resolveStickerImages('pkg-demo-1', ['stk-smile', 'stk-heart']);
    expect(again.size).toBe(2);
    expect(await packageDownloads(platform)).toBe(1);
  });
});
