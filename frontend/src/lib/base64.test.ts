import { describe, expect, it } from 'vitest';
import { base64ToText, textToBase64 } from './base64';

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
