// The filter panel's rules on the room's items: month groups, what can be selected, the message
// behind an item, and how a link is opened.
import { describe, expect, it } from 'vitest';
import { byMonth, hasSource, messageOfItem, normalizeLink, type FilterItem } from './filterItems';

const item = (id: string, patch: Partial<FilterItem>): FilterItem => ({
  id,
  kind: 'photo',
  messageId: id,
  roomId: 'r',
  createdAt: 0,
  ...patch,
});

describe('the filter items', () => {
  it('groups by month, newest month first', () => {
    const at = (y: number, m: number) => new Date(y, m - 1, 15).getTime();
    const groups = byMonth([
      item('a', { createdAt: at(2026, 1) }),
      item('b', { createdAt: at(2026, 11) }),
      item('c', { createdAt: at(2025, 12) }),
      item('d', { createdAt: at(2026, 11) + 1 }),
    ]);
    expect(groups.map((group) => [group.month, group.items.map((entry) => entry.id)])).toEqual([
      ['2026-11', ['d', 'b']],
      ['2026-01', ['a']],
      ['2025-12', ['c']],
    ]);
  });

  it.each<[string, Partial<FilterItem>, boolean]>([
    ['a photo with a file id', { fileId: 'f-1' }, true],
    ['a photo with only a thumbnail', { thumbnailUrl: 'https://x/t.png' }, true],
    ['a photo without any source', {}, false],
    ['a link with its URL', { kind: 'link', url: 'https://x' }, true],
    ['a link without one', { kind: 'link', fileId: 'f-1' }, false],
  ])('%s can be selected: %s', (_label, patch, selectable) => {
    expect(hasSource(item('i', patch))).toBe(selectable);
  });

  it('gives the media layer the message behind a file item', () => {
    const message = messageOfItem(
      item('m-9:ignored', {
        kind: 'file',
        messageId: 'm-9',
        sequence: 9,
        fileId: 'f-9',
        fileName: 'plan.txt',
        fileSize: 8,
        mediaType: 'text/plain',
      }),
    );
    expect(message).toMatchObject({ id: 'm-9', type: 'file', sequence: 9 });
    expect(message.attachment).toMatchObject({
      fileId: 'f-9',
      fileName: 'plan.txt',
      fileSize: 8,
      mimeType: 'text/plain',
    });
    expect(messageOfItem(item('t', { kind: 'link', url: 'https://x' })).attachment).toBeUndefined();
  });

  it.each([
    ['https://a.example', 'https://a.example'],
    ['mailto:x@y.example', 'mailto:x@y.example'],
    ['TEL:123', 'TEL:123'],
    ['//cdn.example/x', 'https://cdn.example/x'],
    ['www.example.com', 'https://www.example.com'],
    ['javascript:alert(1)', 'https://javascript:alert(1)'],
    ['   ', null],
  ])('opens %j as %j', (url, opened) => {
    expect(normalizeLink(url)).toBe(opened);
  });
});
