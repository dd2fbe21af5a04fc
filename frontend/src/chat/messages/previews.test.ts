import { describe, expect, it } from 'vitest';
import { getI18n } from '@/i18n';
import type { ChatMessage } from '../chatTypes';
import { msg } from './fixtures.test-support';
import { PREVIEW_TEXT_LIMIT } from './textLimits';
import {
  PLACEHOLDERS,
  displayTextOf,
  replyPreviewOf,
  roomListLine,
  roomPreviewOf,
  storePreviewOf,
  type Placeholders,
} from './previews';

const TW: Placeholders = { ...PLACEHOLDERS, video: '[影片]' };
const line = (preview: string | undefined, extra = {}) =>
  roomListLine(preview, {
    placeholders: TW,
    emptyText: '暫無消息',
    ownIds: new Set(['e-me']),
    ...extra,
  });
const stored = (fields: Record<string, unknown>) =>
  JSON.stringify({ sourceType: 'Customer', sendTime: 1, ...fields });

describe('display and stored previews', () => {
  it.each<[string, Partial<ChatMessage>, string]>([
    ['image', { type: 'image' }, '[圖片]'],
    ['video', { type: 'video' }, '[視頻]'],
    ['voice', { type: 'voice' }, '[語音]'],
    ['file', { type: 'file', attachment: { fileName: 'a.pdf' } }, '[文件] a.pdf'],
    ['sticker', { type: 'sticker' }, '[貼圖]'],
    ['card', { type: 'template', template: { title: 'Sale' } }, '[卡片] Sale'],
    ['location', { type: 'location', location: { address: 'Taipei' } }, '[位置] Taipei'],
    ['bare location', { type: 'location' }, '[位置]'],
    [
      'event',
      { type: 'event', text: 'x', event: { eventName: 'Timeout', text: '服務超時 結束服務' } },
      '服務超時 結束服務',
    ],
    ['recall', { type: 'recall', text: '已收回' }, '已收回'],
  ])('%s', (_label, over, expected) => {
    const message = msg(over);
    expect(displayTextOf(message)).toBe(expected);
    expect(roomPreviewOf(message)).toBe(expected);
  });

  it('stores structured content as its JSON text, call events as an event object', () => {
    expect(roomPreviewOf(msg({ structuredContent: { text: 'hi' } }))).toBe('{"text":"hi"}');
    const call = msg({
      type: 'event',
      text: '通話未接聽',
      event: { eventName: 'CallTimeout', text: '通話未接聽' },
      structuredContent: { eventName: 'CallTimeout' },
      senderId: 'c1',
      senderName: 'Cathy',
      sourceType: 'Customer',
    });
    expect(JSON.parse(storePreviewOf(call))).toEqual({
      type: 'Event',
      event: 'CallTimeout',
      content: { eventName: 'CallTimeout' },
      sourceType: 'Customer',
      sendTime: call.createdAt,
      senderId: 'c1',
      senderName: 'Cathy',
    });
    expect(
      storePreviewOf(msg({ type: 'at', text: '@u1 hi', structuredContent: { text: '[]' } })),
    ).toBe('@u1 hi');
    expect(
      storePreviewOf(
        msg({ type: 'event', text: '', event: { eventName: 'AgentActive', text: '' } }),
      ),
    ).toBe('系統消息');
  });
});

describe('room list line', () => {
  it.each([
    ['nothing', undefined, '暫無消息'],
    ['a blank text', '  ', '暫無消息'],
    ['a plain text', 'hello', 'hello'],
    ['a stored placeholder in the language', '[視頻]', '[影片]'],
    ['a server text', stored({ type: 'Text', content: { text: 'hi' } }), 'hi'],
    ['a server image', stored({ type: 'Image', content: { url: 'https://x/a.png' } }), '[圖片]'],
    ['a server video', stored({ type: 'Video', content: { url: 'https://x/a.mp4' } }), '[影片]'],
    ['a server file', stored({ type: 'File', content: { name: 'a.pdf' } }), '[文件] a.pdf'],
    [
      'a call',
      stored({ type: 'Event', content: { eventName: 'CallCreate' } }),
      '[語音通話] 發起了語音通話',
    ],
    [
      'a call event object',
      JSON.stringify({ type: 'Event', event: 'CallTimeout', content: {} }),
      '通話未接聽',
    ],
    [
      'my retraction',
      stored({
        type: 'Event',
        senderId: 'e-me',
        senderName: 'Mei',
        content: { eventName: 'MessageRetract' },
      }),
      '我:已收回訊息',
    ],
    [
      'their retraction',
      stored({
        type: 'Event',
        senderId: 'c',
        senderName: 'Cathy',
        content: { eventName: 'MessageRetract' },
      }),
      'Cathy:已收回訊息',
    ],
    [
      'a nameless retraction',
      stored({ type: 'Event', content: { eventName: 'MessageRetract' } }),
      '已收回訊息',
    ],
    [
      'an event text',
      stored({ type: 'Event', content: { eventName: 'RoomDismiss' } }),
      '群組已解散',
    ],
    ['a card', JSON.stringify({ title: 'Sale', actions: [] }), '[卡片] Sale'],
    [
      'an image stored as its content',
      JSON.stringify({ url: 'https://x/a.png', width: 10 }),
      '[圖片]',
    ],
    [
      'a secretary',
      stored({ type: 'Text', sourceType: 'Secretary', senderName: 'Sue', content: { text: 'ok' } }),
      'Sue: ok',
    ],
    [
      'a mention',
      stored({
        type: 'At',
        content: {
          text: JSON.stringify([{ objectType: 'User', userIds: ['u1'], content: { text: ' hi' } }]),
        },
      }),
      '@Ann hi',
    ],
  ])('%s', (_label, preview, expected) => {
    expect(line(preview, { nameOf: (id: string) => ({ u1: 'Ann' })[id] })).toBe(expected);
  });

  it('has the placeholders in every language', async () => {
    const i18n = getI18n();
    await i18n.loadLanguages(['zh-CN', 'en']);
    const tw = i18n.getFixedT('zh-TW', 'chat')('messages.placeholders.video');
    const cn = i18n.getFixedT('zh-CN', 'chat')('messages.placeholders.video');
    const en = i18n.getFixedT('en', 'chat')('messages.placeholders.video');
    expect([tw, cn, en]).toEqual(['[影片]', '[视频]', '[Video]']);
  });
});

describe('reply preview', () => {
  it.each<[string, Partial<ChatMessage>, string]>([
    ['text', { text: 'hi' }, 'hi'],
    ['card', { type: 'template', template: { title: 'Sale' } }, '[卡片] Sale'],
    ['voice', { type: 'voice', attachment: { duration: 6.6 } }, '7s'],
    ['file', { type: 'file', attachment: { fileName: 'a.pdf' } }, 'a.pdf'],
    ['video', { type: 'video' }, '[影片]'],
  ])('%s', (_label, over, expected) => {
    expect(replyPreviewOf(msg(over), TW)).toBe(expected);
  });
});

describe('a room line of a very long text', () => {
  it.each<[string, string]>([
    ['plain', '字'.repeat(629000)],
    [
      'stored as structured content',
      stored({ type: 'Text', content: { text: '字'.repeat(629000) } }),
    ],
  ])('holds only its first characters (%s)', (_name, preview) => {
    const shown = line(preview);
    expect(shown.length).toBeLessThanOrEqual(PREVIEW_TEXT_LIMIT + 1);
    expect(shown.startsWith('字字字')).toBe(true);
  });
});
