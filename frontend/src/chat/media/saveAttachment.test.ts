import { describe, expect, it } from 'vitest';
import { folderOf, isStaleDirectUrl, redactUrls } from './saveAttachment';

describe('attachment saving rules', () => {
  it.each([
    [
      '/home/u/Downloads/LumoDesktop/attachments/a.pdf',
      '/home/u/Downloads/LumoDesktop/attachments',
    ],
    ['/a.pdf', '/'],
    ['C:\\a.pdf', 'C:\\'],
    ['C:\\Users\\u\\a.pdf', 'C:\\Users\\u'],
    ['a.pdf', 'a.pdf'],
  ])('opens the folder of %s as %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it('redacts every URL to scheme and host', () => {
    expect(
      redactUrls(
        '下載文件失敗：403 https://files.example.com/base/attachment/v1/file/download?sig=abc and http://h:8080/x',
      ),
    ).toBe('下載文件失敗：403 https://files.example.com/[redacted] and http://h:8080/[redacted]');
  });

  it.each([
    [
      'https://h/base/attachment/v2/file/download/abc',
      '下載文件失敗：403 Forbidden 链接已失效',
      true,
    ],
    ['https://h/base/attachment/v2/file/download/abc', 'Link EXPIRED', true],
    ['https://h/other/file', '链接已失效', false],
    ['https://h/base/attachment/v1/file/download', '500 Internal', false],
    ['not a url', 'expired', false],
  ])('calls %s with %s stale: %s', (url, message, stale) => {
    expect(isStaleDirectUrl(url, message)).toBe(stale);
  });
});
