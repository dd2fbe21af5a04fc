// Sticker packages: the bounded archive reader on fixture ZIPs, and the picker's packages,
// details and downloads against the in-process dev platform.
import { unzipSync, zipSync } from 'fflate';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { screen, waitFor } from '@testing-library/react';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { installComposer } from '../installComposer';
import { renderWithProviders } from '@/test/render';
import type { ChatMessage } from '../../chatTypes';
import { StickerBubble } from '../../messages/bubbles/StickerBubble';
import { messageMedia } from '../../messages/mediaSeam';
import { signedInSecretary } from '../../testSupport';
import { installStickerMedia } from './stickerMedia';
import { MAX_STICKER_BYTES, readStickerArchive } from './stickerArchive';
import { forgetStickerImages, heldStickerImage } from './stickerImages';
import {
  DOWNLOADED_PACKAGES_KEY,
  loadStickerPackageDetails,
  prefetchStickerPackages,
  resetStickerPackages,
} from './stickerPackages';
import {
  loadPickerPackages,
  openStickerPackage,
  packageIconOf,
  stickerSendInput,
} from './stickerPicker';

const bytes = (n: number, fill = 1) => new Uint8Array(n).fill(fill);

/** Sets the uncompressed size every central directory entry declares. */
function declaring(zip: Uint8Array, size: number): Uint8Array {
  const copy = zip.slice();
  const view = new DataView(copy.buffer);
  for (let at = 0; at + 4 <= copy.length; at += 1) {
    if (view.getUint32(at, true) === 0x02014b50) view.setUint32(at + 24, size, true);
  }
  return copy;
}

/** `count` one-byte images named `${prefix}<n>.png`, stored (the reader's bounds are what count). */
const storedImages = (prefix: string, count: number) =>
  zipSync(
    Object.fromEntries(Array.from({ length: count }, (_, i) => [`${prefix}${i}.png`, bytes(1)])),
    {
      level: 0,
    },
  );

describe('reading a sticker archive', () => {
  const ids = new Set(['a', 'b', 'c']);
  // the archives of many entries, built once for the file
  const tooManyStickers = storedImages('s', 1001);
  const manyIds = new Set([...Array.from({ length: 1001 }, (_, i) => `s${i}`), 'a']);

  it('keeps only the full-size images of the package’s stickers', () => {
    const zip = zipSync({
      'p/a.png': bytes(10, 1),
      'p/a_t.png': bytes(3, 2),
      'p/b.GIF': bytes(11, 3),
      'p/deep/c.jpeg': bytes(12, 4),
      'p/z.png': bytes(5, 5),
      'p/a.txt': bytes(5, 6),
      'p/c/': new Uint8Array(0),
    });
    const read = readStickerArchive(zip, ids).map((e) => [e.stickerId, e.mimeType, e.bytes.length]);
    expect(read.sort()).toEqual([
      ['a', 'image/png', 10],
      ['b', 'image/gif', 11],
      ['c', 'image/jpeg', 12],
    ]);
  });

  it.each<[string, () => Uint8Array]>([
    ['more than 1,000 sticker entries', () => tooManyStickers],
    [
      'more than 128 MiB declared',
      () => declaring(zipSync({ 'a.png': bytes(64) }, { level: 0 }), MAX_STICKER_BYTES + 1),
    ],
    ['an unreadable archive', () => bytes(100)],
  ])('refuses %s with "下載貼圖包失敗"', (_name, build) => {
    expect(() => readStickerArchive(build(), manyIds)).toThrow('下載貼圖包失敗');
  });

  it('ignores entries of other packages however many or large they are', () => {
    const zip = declaring(storedImages('x', 1200), MAX_STICKER_BYTES);
    expect(readStickerArchive(zip, ids)).toEqual([]);
  });
});

describe('sticker packages on the platform', { timeout: 30000 }, () => {
  const devPlatform = withDevPlatform();
  let platform: DevPlatform;
  let nextUrl = 0;

  beforeEach(async () => {
    platform = devPlatform();
    await signedInSecretary(platform);
    resetStickerPackages();
    forgetStickerImages();
    vi.stubGlobal(
      'URL',
      Object.assign(URL, {
        createObjectURL: () => `blob:sticker-${(nextUrl += 1)}`,
        revokeObjectURL: () => undefined,
      }),
    );
  }, 30000);

  afterEach(() => vi.unstubAllGlobals());

  it('lists the packages once, with names, ids and the downloaded mark', async () => {
    localStorage.setItem(DOWNLOADED_PACKAGES_KEY, JSON.stringify(['pkg-demo-empty']));
    const [first, again] = await Promise.all([loadPickerPackages(), loadPickerPackages()]);
    expect(again).toEqual(first);
    expect(first.map((p) => [p.id, p.name, p.icon, p.isDownloaded])).toEqual([
      ['pkg-demo-1', '示範貼圖', '🧩', false],
      ['pkg-demo-empty', '貼圖包', '🧩', true],
    ]);
    await loadPickerPackages();
    expect(await requestsOf(platform, 'StickerPackageList')).toHaveLength(1);
  });

  it('opens a package: one archive download, the full images, stickers without one left out', async () => {
    const [stickers, same] = await Promise.all([
      openStickerPackage('pkg-demo-1'),
      openStickerPackage('pkg-demo-1'),
    ]);
    expect(same).toBe(stickers);
    expect(stickers.map((s) => s.stickerId)).toEqual(['stk-smile', 'stk-wave', 'stk-heart']);
    const downloads = (
      await control<Array<{ path?: string; headers?: Record<string, string> }>>(
        platform,
        'requests',
      )
    ).filter((r) => r.path?.includes('/base/sticker/'));
    expect(downloads).toHaveLength(1);
    const archive = await fetch(`${platform.url}/base/sticker/package/v1/download/pkg-demo-1`, {
      method: 'POST',
      headers: {
        authorization: `Bearer ${(downloads[0]!.headers as Record<string, string>).authorization?.slice(7)}`,
      },
    }).then(async (r) => unzipSync(new Uint8Array(await r.arrayBuffer())));
    const smile = heldStickerImage('pkg-demo-1', 'stk-smile')!;
    expect(smile.blob.type).toBe('image/png');
    expect(smile.blob.size).toBe(archive['pkg-demo-1/stk-smile.png']!.length);
    expect(heldStickerImage('pkg-demo-1', 'stk-heart')!.blob.type).toBe('image/webp');
    expect(heldStickerImage('pkg-demo-1', 'stk-wave')!.blob.type).toBe('image/gif');
    expect(heldStickerImage('pkg-demo-1', 'stk-foreign')).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(DOWNLOADED_PACKAGES_KEY)!)).toEqual(['pkg-demo-1']);
    const listed = await loadPickerPackages();
    expect(listed.map((pack) => [pack.isDownloaded, packageIconOf(pack)])).toEqual([
      [true, smile.url],
      [false, null],
    ]);
    expect(stickerSendInput('r1', stickers[0]!)).toEqual({
      roomId: 'r1',
      type: 'sticker',
      text: '',
      attachment: {
        stickerId: 'stk-smile',
        packageId: 'pkg-demo-1',
        fileId: 'file-stk-smile',
        fileUrl: smile.url,
        fileName: 'sticker-stk-smile',
        mimeType: 'image/webp',
      },
    });
  });

  it('stores nothing and records nothing when the download fails', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'http403',
      path: '/base/sticker/',
      times: 1,
      msg: 'no',
    });
    await expect(openStickerPackage('pkg-demo-1')).rejects.toThrow(/^下載貼圖包失敗：403/);
    expect(heldStickerImage('pkg-demo-1', 'stk-smile')).toBeUndefined();
    expect(localStorage.getItem(DOWNLOADED_PACKAGES_KEY)).toBeNull();
  });

  it('a package without stickers downloads nothing', async () => {
    expect(await openStickerPackage('pkg-demo-empty')).toEqual([]);
    expect(
      (
        await control<Array<{ path?: string; headers?: Record<string, string> }>>(
          platform,
          'requests',
        )
      ).filter((r) => r.path?.includes('/base/sticker/')),
    ).toEqual([]);
  });

  it('prefetches every package’s details once after sign-in and shares them', async () => {
    await prefetchStickerPackages();
    await loadStickerPackageDetails('pkg-demo-1');
    const asked = await requestsOf(platform, 'StickerPackageItem');
    expect(asked.map((r) => (r.variables!.request as { id: string }).id).sort()).toEqual([
      'pkg-demo-1',
      'pkg-demo-empty',
    ]);
    await expect(loadStickerPackageDetails('  ')).rejects.toThrow('貼圖包 ID 無效');
    await expect(loadStickerPackageDetails('nope')).rejects.toThrow('貼圖包不存在');
  });

  it('shows a received sticker’s image in its bubble, from one download of its package', async () => {
    installStickerMedia();
    const message: ChatMessage = {
      id: 'in-1',
      roomId: 'r',
      sender: 'customer',
      type: 'sticker',
      text: '',
      createdAt: 1,
      status: 'read',
      attachment: { stickerId: 'stk-heart', packageId: 'pkg-demo-1' },
    };
    renderWithProviders(<StickerBubble message={message} />);
    const image = await screen.findByRole('img');
    expect(image.getAttribute('src')).toBe(heldStickerImage('pkg-demo-1', 'stk-heart')!.url);
    expect(await requestsOf(platform, 'StickerPackageItem')).toHaveLength(1);
    expect(
      await messageMedia().resolveUrl(
        { ...message, attachment: { stickerId: 'stk-missing', packageId: 'pkg-demo-1' } },
        'sticker',
      ),
    ).toBeUndefined();
  });

  it('prefetches the packages’ details once the user signs in', async () => {
    installComposer();
    await signInWithOtp('912000111');
    await waitFor(async () =>
      expect(
        (await requestsOf(platform, 'StickerPackageItem'))
          .map((r) => (r.variables!.request as { id: string }).id)
          .sort(),
      ).toEqual(['pkg-demo-1', 'pkg-demo-empty']),
    );
  });
});
