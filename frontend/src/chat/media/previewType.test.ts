import { describe, expect, it } from 'vitest';
import { detectPreviewType } from './previewType';

describe('detectPreviewType', () => {
  it.each([
    ['a.bin', 'image/svg+xml', undefined, 'image'],
    ['a.bin', 'text/csv', undefined, 'text'],
    ['a.bin', 'Application/PDF', undefined, 'pdf'],
    [
      'a.bin',
      'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      undefined,
      'document',
    ],
    ['a.bin', 'application/vnd.ms-excel.sheet.macroEnabled', undefined, 'spreadsheet'],
    ['report.PDF', 'application/octet-stream', undefined, 'pdf'],
    ['clip.webm', '', undefined, 'video'],
    ['song.ogg', undefined, undefined, 'audio'],
    ['book.xls', undefined, undefined, 'spreadsheet'],
    ['notes.log', undefined, undefined, 'text'],
    [undefined, undefined, 'https://h/x/photo.JPEG?sig=1', 'image'],
    ['archive.zip', undefined, 'https://h/a.docx', 'document'],
    ['archive.zip', 'application/zip', 'https://h/a', undefined],
    ['noextension', undefined, 'not a url ::', undefined],
  ])('%s %s %s → %s', (name, mime, url, expected) => {
    expect(detectPreviewType(name, mime, url)).toBe(expected);
  });
});
