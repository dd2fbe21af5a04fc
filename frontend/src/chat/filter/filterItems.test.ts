// The filter panel's items: links found in texts, the keyword per tab, month groups and how a
// link is opened.
import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../chatTypes';
import { byMonth, filterItemsOf, linksIn, matchesKeyword, normalizeLink } from './filterItems';

const message = (id: string, patch: Partial<ChatMessage>): ChatMessage => ({
  id,
  roomId: 'r',
  sender: 'customer',
  type: 'text',
  text: '',
  createdAt: 0,
  status: 'sent',
  ...patch,
});

describe('the filter items', () => {
  it.each<[string, string[]]>([
    ['看 https://a.example/x?y=1，然後', ['https://a.example/x?y=1']],
    ['(see http://b.example/path).', ['http://b.example/path']],
    ['www.example.com/中文!?', ['www.example.com/中文']],
    ['<https://c.example/q>"quoted"', ['https://c.example/q']],
    ['same https://d.example and https://d.example again', ['https://d.example']],
    ['www. alone and plain words', []],
    ['二個：https://e.example、https://f.example。', ['https://e.example', 'https://f.example']],
  ])('finds the links of %j', (text, urls) => {
    expect(linksIn(text).map((link) => link.url)).toEqual(urls);
  });

  it('makes photos, videos and files of media messages and links of texts, newest first', () => {
    const items = filterItemsOf([
      message('t1', { text: '報價單 https://q.example/1 與 https://q.example/2', createdAt: 1 }),
      message('i1', { type: 'image', createdAt: 3, attachment: { fileId: 'f-img' } }),
      message('v1', { type: 'video', createdAt: 2, attachment: { fileUrl: 'http://x/v.mp4' } }),
      message('d1', {
        type: 'file',
        createdAt: 4,
        attachment: { fileName: 'A.pdf', fileId: 'f-doc' },
      }),
      message('s1', { type: 'sticker', createdAt: 5 }),
    ]);
    expect(items.map((item) => [item.tab, item.id])).toEqual([
      ['files', 'd1'],
      ['photos', 'i1'],
      ['videos', 'v1'],
      ['links', 't1:https://q.example/1'],
      ['links', 't1:https://q.example/2'],
    ]);
    expect(items[3]!.title).toBe('報價單');
  });

  it('matches files on the name only, links on the URL only, others on any text', () => {
    const [file, link, photo] = filterItemsOf([
      message('d', {
        type: 'file',
        createdAt: 3,
        attachment: { fileName: 'Report.PDF', mimeType: 'application/pdf' },
      }),
      message('t', { text: 'invoice https://pay.example/x', createdAt: 2 }),
      message('p', {
        type: 'image',
        createdAt: 1,
        text: 'shot',
        attachment: { mimeType: 'image/png' },
      }),
    ]);
    expect(matchesKeyword(file!, ' report ')).toBe(true);
    expect(matchesKeyword(file!, 'application')).toBe(false);
    expect(matchesKeyword(link!, 'pay.example')).toBe(true);
    expect(matchesKeyword(link!, 'invoice')).toBe(false);
    expect(matchesKeyword(photo!, 'image/png')).toBe(true);
    expect(matchesKeyword(photo!, '')).toBe(true);
  });

  it('groups by month, newest month first', () => {
    const at = (y: number, m: number) => new Date(y, m - 1, 15).getTime();
    const groups = byMonth(
      filterItemsOf([
        message('a', { type: 'image', createdAt: at(2026, 1) }),
        message('b', { type: 'image', createdAt: at(2026, 11) }),
        message('c', { type: 'image', createdAt: at(2025, 12) }),
        message('d', { type: 'image', createdAt: at(2026, 11) + 1 }),
      ]),
    );
    expect(groups.map((group) => [group.month, group.items.map((item) => item.id)])).toEqual([
      ['2026-11', ['d', 'b']],
      ['2026-01', ['a']],
      ['2025-12', ['c']],
    ]);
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
