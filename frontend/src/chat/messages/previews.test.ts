import { describe, expect, it } from 'vitest';
import { getI18n } from '@/i18n';
import type { ChatMessage } from '../chatTypes';
import { messageFromServer } from '../chatMappers';
import { msg } from './fixtures.test-support';
import { PREVIEW_TEXT_LIMIT } from './textLimits';
import { replySummaryTextsOf } from './usePlaceholders';
import {
  PLACEHOLDERS,
  displayTextOf,
  replyPreviewOf,
  replySummaryOf,
  roomListLine,
  roomPreviewOf,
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
    expect(line(roomPreviewOf(message))).toBe(line(expected));
  });

  it("keeps structured content and call events as the lists' last-message record", () => {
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
    expect(JSON.parse(roomPreviewOf(call))).toEqual({
      type: 'Event',
      event: 'CallTimeout',
      content: { eventName: 'CallTimeout' },
      sourceType: 'Customer',
      sendTime: call.createdAt,
      senderId: 'c1',
      senderName: 'Cathy',
    });
    expect(
      roomPreviewOf(
        msg({ type: 'event', text: '', event: { eventName: 'AgentActive', text: '' } }),
      ),
    ).toBe('系統消息');
  });
});

// Every kind a room's last message can be, as the server sends it: the row's line is the same
// whether the message came in, was sent (the server's answer, or the bubble while it is sent),
// or was read back from the database.
describe('the room list line of every kind of last message', () => {
  const ctx = {
    placeholders: TW,
    emptyText: '暫無消息',
    ownIds: new Set(['e-me']),
    nameOf: (id: string) => ({ u1: 'Ann' })[id],
  };
  const customer = { sourceType: 'Customer', senderId: 'c1', senderName: '林小姐' };
  const mine = { sourceType: 'Agent', senderId: 'e-me', senderName: '示範秘書' };
  const segments = (userId: string, text: string) =>
    JSON.stringify([{ objectType: 'User', userIds: [userId], content: { text } }]);
  it.each<[string, Record<string, unknown>, string]>([
    ['text', { type: 'Text', content: { text: '你好' } }, '你好'],
    [
      'quick reply text',
      { type: 'Text', content: { text: '要嗎？', quickReply: { items: [{}] } } },
      '要嗎？',
    ],
    ['mention', { type: 'At', content: { text: segments('u1', ' 請看') } }, '@Ann 請看'],
    ['image', { type: 'Image', content: { url: 'https://x/a.png', fileId: 'f1' } }, '[圖片]'],
    ['video', { type: 'Video', content: { url: 'https://x/a.mp4', fileId: 'f2' } }, '[影片]'],
    ['voice', { type: 'Voice', content: { url: 'https://x/a.m4a', duration: 7 } }, '[語音]'],
    ['file', { type: 'File', content: { fileId: 'f3', name: 'a.pdf', size: 10 } }, '[文件] a.pdf'],
    ['sticker', { type: 'Sticker', content: { id: 'stk-smile', packageId: 'pkg-1' } }, '[貼圖]'],
    ['card', { type: 'Template', content: { title: '會員活動', actions: [] } }, '[卡片] 會員活動'],
    ['json card', { type: 'Json', content: { title: '問卷' } }, '[卡片] 問卷'],
    [
      'location',
      { type: 'Location', content: { title: '台北車站', address: '北平西路3號', latitude: 25 } },
      '[位置] 台北車站',
    ],
    ['address', { type: 'Location', content: { address: '北平西路3號' } }, '[位置] 北平西路3號'],
    ['service event', { type: 'Event', content: { eventName: 'Timeout' } }, '服務超時 結束服務'],
    ['call', { type: 'Event', content: { eventName: 'CallCreate' } }, '[語音通話] 發起了語音通話'],
    ['missed call', { type: 'Event', content: { eventName: 'CallTimeout' } }, '通話未接聽'],
    [
      'their retraction',
      { type: 'Event', ...customer, content: { eventName: 'MessageRetract' } },
      '林小姐:已收回訊息',
    ],
    [
      'my retraction',
      { type: 'Event', ...mine, content: { eventName: 'MessageRetract' } },
      '我:已收回訊息',
    ],
    ['group event', { type: 'Event', content: { eventName: 'RoomDismiss' } }, '群組已解散'],
    ['system text', { type: 'System', content: { text: '系統維護' } }, '系統維護'],
  ])('%s', (_label, raw, expected) => {
    const message = messageFromServer({
      id: 'm1',
      roomId: 'r1',
      sendTime: 1,
      ...customer,
      ...raw,
    })!;
    expect(roomListLine(roomPreviewOf(message), ctx)).toBe(expected);
    // what the database holds and gives back
    const stored = JSON.parse(JSON.stringify(message)) as ChatMessage;
    expect(roomListLine(roomPreviewOf(stored), ctx)).toBe(expected);
  });

  it.each<[string, Partial<ChatMessage>, string]>([
    [
      'a mention being sent',
      {
        type: 'at',
        text: '@u1 請看',
        mentions: [{ target: { kind: 'member', memberId: 'u1' }, tokenText: '@u1' }],
      },
      '@Ann 請看',
    ],
    ['a sticker being sent', { type: 'sticker', attachment: { stickerId: 's' } }, '[貼圖]'],
    ['an image being sent', { type: 'image', attachment: { fileId: 'f' } }, '[圖片]'],
    ['a recalled message', { type: 'recall', text: '已收回' }, '已收回'],
  ])('%s', (_label, over, expected) => {
    expect(roomListLine(roomPreviewOf(msg(over)), ctx)).toBe(expected);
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

describe('reply summary', () => {
  const texts = () => replySummaryTextsOf(getI18n().getFixedT('zh-TW', 'chat'));
  it.each<[string, Partial<ChatMessage>, string]>([
    ['a text, links as text', { text: '看 https://x.example.com/a' }, '看 https://x.example.com/a'],
    ['a mention', { type: 'at', text: '@Ann 你好' }, '@Ann 你好'],
    ['a system line', { type: 'system', text: '群組已解散' }, '群組已解散'],
    [
      'an event',
      { type: 'event', text: '', event: { eventName: 'CallTimeout', text: '通話未接聽' } },
      '通話未接聽',
    ],
    ['a recall', { type: 'recall', text: '已收回訊息' }, '已收回訊息'],
    ['an image', { type: 'image', attachment: { fileId: 'f1' } }, '[圖片]'],
    ['a video', { type: 'video', attachment: { duration: 12 } }, '[視頻]'],
    ['a voice of 6.6 s', { type: 'voice', attachment: { duration: 6.6 } }, '[語音] 7s'],
    ['a voice without duration', { type: 'voice' }, '[語音]'],
    ['a file', { type: 'file', attachment: { fileName: 'a.pdf' } }, '[文件] a.pdf'],
    ['a file without name', { type: 'file', attachment: {} }, '[文件]'],
    ['a sticker', { type: 'sticker', attachment: { stickerId: 's1' } }, '[貼圖]'],
    ['a card', { type: 'template', template: { title: '優惠' } }, '優惠'],
    ['a card without title', { type: 'template', template: { title: ' ' } }, '[模板消息]'],
    ['a location', { type: 'location', location: { title: '台北 101' } }, '[位置] 台北 101'],
    [
      'a location by address',
      { type: 'location', location: { address: '信義路' } },
      '[位置] 信義路',
    ],
    ['a location without either', { type: 'location', location: {} }, '[位置]'],
    ['a flex message', { type: 'json', text: '' }, '[消息]'],
    ['an empty text', { text: '  ' }, '[消息]'],
  ])('%s', (_label, over, expected) => {
    expect(replySummaryOf(msg(over), texts())).toBe(expected);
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
