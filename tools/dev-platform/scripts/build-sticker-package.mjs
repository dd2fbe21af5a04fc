#!/usr/bin/env node
// Builds fixtures/sticker-package.zip, the demo sticker package the dev platform serves: one PNG,
// one GIF and one WebP sticker, "_t" thumbnails, and entries that belong to no sticker. The
// images are encoded here, so the archive needs no image tools. Run by hand; the build never runs it.
import { writeFileSync } from 'node:fs';
import { encodePng } from '../src/pngFile.mjs';
import { zipSync, strToU8 } from 'fflate';

/** An RGBA PNG: a filled square with a darker diagonal band. */
export function png(size, [r, g, b]) {
  const rows = [];
  for (let y = 0; y < size; y += 1) {
    const row = [0];
    for (let x = 0; x < size; x += 1) {
      const band = Math.abs(x - y) < size / 6;
      row.push(band ? r >> 1 : r, band ? g >> 1 : g, band ? b >> 1 : b, 255);
    }
    rows.push(...row);
  }
  return encodePng(size, size, 6, Buffer.from(rows));
}

/** LSB-first bit writer (GIF's LZW codes and WebP's lossless stream both pack this way). */
function bitWriter() {
  const bytes = [];
  let current = 0;
  let used = 0;
  return {
    put(value, count) {
      for (let i = 0; i < count; i += 1) {
        current |= ((value >> i) & 1) << used;
        used += 1;
        if (used === 8) {
          bytes.push(current);
          current = 0;
          used = 0;
        }
      }
    },
    done() {
      if (used > 0) bytes.push(current);
      return Buffer.from(bytes);
    },
  };
}

/** A GIF89a square in two colours; the LZW stream clears every two codes so codes stay 3 bits. */
export function gif(size, [r, g, b]) {
  const bits = bitWriter();
  const CLEAR = 4;
  const END = 5;
  let sinceClear = 0;
  bits.put(CLEAR, 3);
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      if (sinceClear === 2) {
        bits.put(CLEAR, 3);
        sinceClear = 0;
      }
      bits.put((x + y) % 8 < 4 ? 0 : 1, 3);
      sinceClear += 1;
    }
  }
  bits.put(END, 3);
  const data = bits.done();
  const blocks = [];
  for (let at = 0; at < data.length; at += 255) {
    const part = data.subarray(at, at + 255);
    blocks.push(Buffer.from([part.length]), part);
  }
  const word = (n) => [n & 0xff, n >> 8];
  return Buffer.concat([
    Buffer.from('GIF89a', 'latin1'),
    Buffer.from([...word(size), ...word(size), 0xf1, 0, 0]),
    Buffer.from([r, g, b, 255, 255, 255, 0, 0, 0, 0, 0, 0]),
    Buffer.from([0x2c, 0, 0, 0, 0, ...word(size), ...word(size), 0, 2]),
    ...blocks,
    Buffer.from([0, 0x3b]),
  ]);
}

/** A lossless WebP (VP8L) square of one colour: every prefix code is a one-symbol code. */
export function webp(size, [r, g, b]) {
  const bits = bitWriter();
  bits.put(0x2f, 8);
  bits.put(size - 1, 14);
  bits.put(size - 1, 14);
  bits.put(0, 1); // no alpha
  bits.put(0, 3); // version
  bits.put(0, 1); // no transform
  bits.put(0, 1); // no colour cache
  bits.put(0, 1); // no meta prefix codes
  const oneSymbol = (symbol) => {
    bits.put(1, 1); // simple code
    bits.put(0, 1); // one symbol
    if (symbol < 2) {
      bits.put(0, 1);
      bits.put(symbol, 1);
    } else {
      bits.put(1, 1);
      bits.put(symbol, 8);
    }
  };
  for (const symbol of [g, r, b, 255, 0]) oneSymbol(symbol);
  const stream = bits.done();
  const chunk = Buffer.concat([Buffer.from('VP8L', 'latin1'), Buffer.alloc(4), stream]);
  chunk.writeUInt32LE(stream.length, 4);
  const padded = stream.length % 2 ? Buffer.concat([chunk, Buffer.from([0])]) : chunk;
  const riff = Buffer.concat([Buffer.from('RIFF', 'latin1'), Buffer.alloc(4), Buffer.from('WEBP', 'latin1'), padded]);
  riff.writeUInt32LE(riff.length - 8, 4);
  return riff;
}

export const STICKER_PACKAGE_ID = 'pkg-demo-1';

export function stickerPackageEntries() {
  const root = `${STICKER_PACKAGE_ID}/`;
  return {
    [`${root}stk-smile.png`]: png(96, [240, 180, 40]),
    [`${root}stk-smile_t.png`]: png(24, [240, 180, 40]),
    [`${root}stk-wave.gif`]: gif(96, [60, 140, 230]),
    [`${root}stk-wave_t.gif`]: gif(24, [60, 140, 230]),
    [`${root}stk-heart.WEBP`]: webp(96, [220, 50, 80]),
    [`${root}thumbs/stk-heart_t.webp`]: webp(24, [220, 50, 80]),
    [`${root}stk-foreign.png`]: png(16, [0, 0, 0]),
    [`${root}manifest.json`]: strToU8(JSON.stringify({ id: STICKER_PACKAGE_ID })),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const target = new URL('../fixtures/sticker-package.zip', import.meta.url);
  writeFileSync(target, zipSync(stickerPackageEntries(), { mtime: new Date('2026-01-01T00:00:00Z') }));
  console.log(`wrote ${target.pathname}`);
}
