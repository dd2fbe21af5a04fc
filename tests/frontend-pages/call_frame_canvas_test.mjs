// A still camera frame from the shell lands in its tile's canvas exactly, in a real engine
// (headless Chromium), and a newer frame replaces it.
//   node call_frame_canvas_test.mjs <repository dir>
import assert from 'node:assert/strict';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { after, before, it } from 'node:test';
import { openPageHarness } from './pageHarness.mjs';

const repo = path.resolve(process.argv[2] ?? '.');

// A PNG of 2×2 RGBA pixels (rows top to bottom).
function png(pixels) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(2, 0);
  header.writeUInt32BE(2, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.from([0, ...pixels[0].flat(), 0, ...pixels[1].flat()]);
  const file = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${file.toString('base64')}`;
}

const RED = [255, 0, 0, 255];
const GREEN = [0, 255, 0, 255];
const BLUE = [0, 0, 255, 255];
const WHITE = [255, 255, 255, 255];

let harness;
before(async () => {
  harness = await openPageHarness(repo, path.join(repo, 'tests/frontend-pages/call_frame'));
});
after(async () => {
  await harness?.close();
});

const canvasPixels = () => {
  const canvas = document.querySelector('canvas[data-video-id="peer:TR_cam"]');
  if (!canvas) return null;
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  return {
    width: canvas.width,
    height: canvas.height,
    pixels: Array.from(data),
  };
};

it('draws a 2×2 frame into the tile canvas pixel for pixel, then the next frame over it', async () => {
  const page = await harness.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(`${harness.origin}/index.html`);
  await page.waitForFunction(() => typeof window.showFrame === 'function');

  const first = [
    [RED, GREEN],
    [BLUE, WHITE],
  ];
  await page.evaluate(([url]) => window.showFrame(url, 2, 2), [png(first)]);
  await page.waitForFunction((expected) => {
    const canvas = document.querySelector('canvas');
    if (!canvas) return false;
    const data = canvas.getContext('2d').getImageData(0, 0, 2, 2).data;
    return data[0] === expected;
  }, 255);
  assert.deepEqual(await page.evaluate(canvasPixels), {
    width: 2,
    height: 2,
    pixels: first.flat(2),
  });

  const second = [
    [WHITE, BLUE],
    [GREEN, RED],
  ];
  await page.evaluate(([url]) => window.showFrame(url, 2, 2), [png(second)]);
  await page.waitForFunction(() => {
    const data = document.querySelector('canvas').getContext('2d').getImageData(0, 0, 1, 1).data;
    return data[1] === 255 && data[2] === 255;
  });
  assert.deepEqual(await page.evaluate(canvasPixels), {
    width: 2,
    height: 2,
    pixels: second.flat(2),
  });
  assert.deepEqual(problems, []);
});
