// The rules media go through before upload: what the tray takes, clipboard names, the image
// scale and GIF handling, and the poster's candidate times and blank-frame test.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  MEDIA_ACCEPT,
  clipboardHintsImage,
  clipboardMediaName,
  mediaKindOf,
  splitClipboardFiles,
  takeInMedia,
} from './mediaIntake';
import { prepareImageUpload, scaledSize, type ImageCodec } from './imagePrepare';
import { frameStatsOf, isBlankFrame, posterCandidateTimes, sharedPosterOf } from './videoPoster';

const MB = 1024 * 1024;
const TEXTS = { tooMany: 'too many', tooLargeSuffix: ' too large', totalTooLarge: 'total' };

/** A file that reports `size` bytes without holding them. */
function sized(name: string, size: number, type = ''): File {
  const file = new File([], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

describe('taking in picked media', () => {
  it.each<[string, File[], number, string[], string[]]>([
    [
      '12 images with 5 pending keep 4',
      Array.from({ length: 12 }, (_, i) => sized(`p${i}.png`, 10, 'image/png')),
      4,
      ['p0.png', 'p1.png', 'p2.png', 'p3.png'],
      ['too many'],
    ],
    [
      'a 120 MB video is dropped by name',
      [sized('big.mp4', 120 * MB, 'video/mp4')],
      9,
      [],
      ['big.mp4 too large'],
    ],
    [
      'three 90 MB files keep two and report the total',
      [sized('a.mp4', 90 * MB), sized('b.mp4', 90 * MB), sized('c.mp4', 90 * MB)],
      9,
      ['a.mp4', 'b.mp4'],
      ['total'],
    ],
    ['exactly 100 MB is taken', [sized('edge.mov', 104857600)], 9, ['edge.mov'], []],
    [
      'SVG by type or name and other files are dropped silently',
      [
        sized('x.svg', 10),
        sized('y', 10, 'image/svg+xml'),
        sized('doc.pdf', 10, 'application/pdf'),
      ],
      9,
      [],
      [],
    ],
    [
      'a type-less file is known by its extension',
      [sized('clip.MKV', 10), sized('raw.heic', 10)],
      9,
      ['clip.MKV', 'raw.heic'],
      [],
    ],
  ])('%s', (_label, files, free, kept, notices) => {
    const result = takeInMedia(files, free, TEXTS);
    expect(result.accepted.map((entry) => entry.file.name)).toEqual(kept);
    expect(result.notices).toEqual(notices);
  });

  it('names the kinds and lists every accepted extension for the file input', () => {
    expect(mediaKindOf({ name: 'a.bin', type: 'video/quicktime' })).toBe('video');
    expect(mediaKindOf({ name: 'a.jpg', type: '' })).toBe('image');
    expect(MEDIA_ACCEPT.split(',')).toEqual(
      expect.arrayContaining(['image/*', 'video/*', '.3g2', '.avif']),
    );
    expect(MEDIA_ACCEPT).not.toContain('svg');
  });
});

describe('pasted files', () => {
  it.each([
    ['image', 'image/jpeg', 'clipboard-image-5.jpg'],
    ['image', 'image/x-unknown', 'clipboard-image-5.png'],
    ['video', 'video/quicktime', 'clipboard-video-5.mov'],
    ['video', '', 'clipboard-video-5.mp4'],
  ] as const)('a %s of type "%s" is named %s', (kind, type, name) => {
    expect(clipboardMediaName(kind, type, 5)).toBe(name);
  });

  it('drops duplicates, names unnamed media and sorts out what the tray cannot take', () => {
    const shot = new File(['png'], '', { type: 'image/png', lastModified: 1 });
    const split = splitClipboardFiles(
      [
        shot,
        shot,
        new File(['<svg/>'], 'v.svg', { type: 'image/svg+xml' }),
        new File(['%PDF'], 'r.pdf'),
      ],
      42,
    );
    expect(split.media.map((file) => file.name)).toEqual(['clipboard-image-42.png']);
    expect(split.unsupportedImages.map((file) => file.name)).toEqual(['v.svg']);
    expect(split.others.map((file) => file.name)).toEqual(['r.pdf']);
  });

  it.each([
    [['text/plain'], false],
    [['text/plain', 'Files'], true],
    [['text/html', 'image/tiff'], true],
    [['text/plain', 'application/x-qt-image'], true],
    [[], true],
  ])('clipboard types %j suggest an image: %s', (types, hint) => {
    expect(clipboardHintsImage(types)).toBe(hint);
  });
});

describe('image pre-processing', () => {
  it.each([
    [12000, 8000, 7745, 5163],
    [10001, 2, 10000, 1],
    [4000, 3000, 4000, 3000],
    [8000, 8000, 6324, 6324],
    [30000, 1, 10000, 1],
  ])('%i × %i is drawn at %i × %i', (width, height, toWidth, toHeight) => {
    expect(scaledSize(width, height)).toEqual({ width: toWidth, height: toHeight });
  });

  const codec = (width: number, height: number, encode?: () => Promise<Blob>): ImageCodec => ({
    decode: () =>
      Promise.resolve(
        Object.assign(document.createElement('canvas'), { close: () => undefined, width, height }),
      ),
    encodeJpeg: (_image, w, h) =>
      encode?.() ?? Promise.resolve(new Blob([`${w}x${h}`], { type: 'image/jpeg' })),
  });

  it('uploads a GIF under a .png name unchanged, renamed to .gif', async () => {
    const gif = new File(['GIF89a\x01\x00\x01\x00'], 'anim.png', { type: 'image/png' });
    const prepared = await prepareImageUpload(gif, 'failed', codec(1, 1));
    expect(prepared.file.name).toBe('anim.gif');
    expect(prepared.file.type).toBe('image/gif');
    expect(await prepared.file.text()).toBe(await gif.text());
    expect(prepared.resized).toBe(false);
  });

  it('re-encodes an oversized image as JPEG named .jpg, and keeps a small one as it is', async () => {
    const big = await prepareImageUpload(
      new File(['x'], 'wide.png', { type: 'image/png' }),
      'failed',
      codec(12000, 8000),
    );
    expect(big).toMatchObject({ width: 7745, height: 5163, resized: true });
    expect(big.file).toMatchObject({ name: 'wide.jpg', type: 'image/jpeg' });
    expect(await big.file.text()).toBe('7745x5163');
    const small = new File(['y'], '.png', { type: 'image/png' });
    expect((await prepareImageUpload(small, 'failed', codec(10, 10))).file).toBe(small);
    const nameless = await prepareImageUpload(new File(['z'], '.png'), 'failed', codec(20000, 10));
    expect(nameless.file.name).toBe('image.jpg');
  });

  it('answers the failure text when the JPEG cannot be made', async () => {
    const failing = codec(20000, 20000, () => Promise.reject(new Error('no memory')));
    await expect(
      prepareImageUpload(new File(['x'], 'a.png'), '圖片壓縮失敗', failing),
    ).rejects.toThrow('圖片壓縮失敗');
  });
});

describe('the video poster', () => {
  it.each([
    [Number.NaN, [0]],
    [0, [0]],
    [20, [0.1, 1, 2.5, 5, 10]],
    [2, [0.1, 0.5, 0.8, 1.2, 1.6]],
    [0.2, [0.1]],
  ])('a %s s video is looked at %j', (duration, times) => {
    expect(posterCandidateTimes(duration)).toEqual(times);
  });

  const frame = (pixel: (i: number) => [number, number, number, number], count = 10000) => {
    const data = new Uint8ClampedArray(count * 4);
    for (let i = 0; i < count; i += 1) data.set(pixel(i), i * 4);
    return data;
  };

  it.each([
    ['black', frame(() => [0, 0, 0, 255]), true],
    ['near-black noise', frame((i) => [i % 10, i % 10, i % 10, 255]), true],
    [
      'a black frame with a white title band',
      frame((i) => (i < 2000 ? [255, 255, 255, 255] : [0, 0, 0, 255])),
      false,
    ],
    ['mid grey', frame(() => [128, 128, 128, 255]), false],
    ['white but fully transparent', frame(() => [255, 255, 255, 0]), true],
  ])('a %s frame is blank: %s', (_label, data, blank) => {
    expect(isBlankFrame(frameStatsOf(data))).toBe(blank);
  });
});

describe('a poster shared between the tray and the send', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  /** A poster computation that finishes after `ms`, counting the video loads it stands for. */
  const slowPoster = (ms: number, poster: string | undefined) => {
    const loads: number[] = [];
    const compute = (_file: Blob, limitMs: number) => {
      loads.push(limitMs);
      return new Promise<string | undefined>((resolve) => setTimeout(() => resolve(poster), ms));
    };
    return { loads, compute };
  };

  it.each<[string, number, string | undefined]>([
    ['a run ending within the limit gives its poster to both', 1000, 'data:image/jpeg;base64,AA'],
    ['a run ending after the limit leaves the later caller without', 2000, undefined],
  ])('%s, loading the video once', async (_label, runMs, joined) => {
    vi.useFakeTimers();
    const file = new Blob(['video']);
    const { loads, compute } = slowPoster(runMs, 'data:image/jpeg;base64,AA');
    const first = sharedPosterOf(file, 2500, compute);
    const second = sharedPosterOf(file, 1500, compute);
    await vi.advanceTimersByTimeAsync(2500);
    expect(await first).toBe('data:image/jpeg;base64,AA');
    expect(await second).toBe(joined);
    expect(loads).toEqual([2500]);
  });

  it('computes again once a run has ended, and separately for another file', async () => {
    vi.useFakeTimers();
    const file = new Blob(['video']);
    const { loads, compute } = slowPoster(10, undefined);
    const done = sharedPosterOf(file, 2500, compute);
    await vi.advanceTimersByTimeAsync(10);
    expect(await done).toBeUndefined();
    const again = sharedPosterOf(file, 1500, compute);
    const other = sharedPosterOf(new Blob(['video']), 1500, compute);
    await vi.advanceTimersByTimeAsync(10);
    await Promise.all([again, other]);
    expect(loads).toEqual([2500, 1500, 1500]);
  });
});
