// Base64 of texts (UTF-8 bytes) and to blobs (decoded in parts, the same bytes as the whole text).
import { describe, expect, it } from 'vitest';
import { base64ToBlob, base64ToText, textToBase64 } from './base64';

const utf8Base64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

describe('text Base64', () => {
  it.each([
    ['empty', '', ''],
    ['seven-bit', 'client-42 {"a":1}\n\u0000\u007f', 'client-42 {"a":1}\n\u0000\u007f'],
    ['first eight-bit character', '\u0080', '\u0080'],
    ['Latin-1 beyond seven bits', 'café', 'café'],
    ['CJK', '名字 "quoted"', '名字 "quoted"'],
    ['astral', 'a😀b', 'a😀b'],
    ['unpaired surrogate', 'a\ud800b', 'a\ufffdb'],
  ])('%s: UTF-8 bytes out, the same text back', (_name, text, back) => {
    const encoded = textToBase64(text);
    expect(encoded).toBe(utf8Base64(back));
    expect(base64ToText(encoded)).toBe(back);
  });

  it.each([
    ['a lone continuation byte', 'gA=='],
    ['a cut two-byte sequence', 'ww=='],
    ['0xff', '/w=='],
  ])('refuses bytes that are not UTF-8: %s', (_name, base64) => {
    expect(() => base64ToText(base64)).toThrow();
  });
});

/** Bytes whose value follows their position, so a part out of place or lost shows. */
const patterned = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 37 + 11) & 0xff);
const base64Of = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');
const bytesOf = async (blob: Blob) => Buffer.from(await blob.arrayBuffer());

// Parts of 8 characters (6 bytes) here: the page's are megabytes, the cutting is the same.
const PART = 8;

describe('Base64 to a blob', () => {
  it.each([
    ['empty text', 0],
    ['one byte (two padding characters)', 1],
    ['exactly one part', 6],
    ['one part and one byte', 7],
    ['two parts and two bytes (one padding character)', 14],
    ['many parts', 6000],
  ])('keeps every byte of %s', async (_label, length) => {
    const bytes = patterned(length);
    const blob = base64ToBlob(base64Of(bytes), 'video/mp4', PART);
    expect(blob.type).toBe('video/mp4');
    expect(blob.size).toBe(length);
    expect((await bytesOf(blob)).equals(Buffer.from(bytes))).toBe(true);
  });

  it('cuts parts on whole groups of four characters whatever part size it is given', async () => {
    const bytes = patterned(100);
    for (const part of [1, 5, 10, 4096]) {
      const blob = base64ToBlob(base64Of(bytes), '', part);
      expect((await bytesOf(blob)).equals(Buffer.from(bytes)), `parts of ${part}`).toBe(true);
    }
  });

  it('skips line breaks and spaces across part boundaries, as atob does', async () => {
    const bytes = patterned(300);
    const wrapped = base64Of(bytes)
      .replace(/.{7}/g, '$&\r\n')
      .replace(/^(.{3})/, '$1 \t');
    expect((await bytesOf(base64ToBlob(wrapped, '', PART))).equals(Buffer.from(bytes))).toBe(true);
  });

  it('refuses text that is not Base64', () => {
    expect(() => base64ToBlob('not base64!', 'image/png', PART)).toThrow();
  });
});
