// The seeded room of every message kind, loaded through the chat facade and the local database,
// rendered message by message.
import { screen, waitFor, within } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { EVENT_TEXTS, HOSTILE_TEXTS } from '../../../../tools/dev-platform/src/chatKinds.mjs';
import { ChatRepository } from '../chatRepository';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { signedInSecretary } from '../testSupport';
import { MessageItem } from './MessageItem';
import { viewer } from './fixtures.test-support';

const devPlatform = withDevPlatform();
const KINDS = 'room-svc-kinds';
let AGENT = viewer({ ownIds: new Set(['emp-demo-agent', 'acc-demo-agent']) });

let room: ChatRoom;
let messages: ChatMessage[];

beforeAll(async () => {
  // Sticker images become object URLs named after their type.
  vi.stubGlobal(
    'URL',
    Object.assign(URL, {
      createObjectURL: (blob: Blob) => `blob:${blob.type}:${blob.size}`,
      revokeObjectURL: () => undefined,
    }),
  );
  const platform = devPlatform();
  await signedInSecretary(platform);
  await control(platform, 'chat/reseed', 'POST', { kinds: true });
  const chat = new ChatRepository();
  room = (await chat.fetchRoomSnapshot(KINDS))!;
  messages = await chat.listRoomMessages(KINDS);
  const names = await chat.nameDirectory();
  AGENT = { ...AGENT, employeeNameOf: (id) => names[id] };
}, 30000);

afterAll(() => vi.unstubAllGlobals());

function renderRoom(list = messages) {
  return renderWithProviders(
    <div>
      {list.map((message, index) => (
        <MessageItem
          key={message.id}
          message={message}
          room={room}
          previous={list[index - 1]}
          viewer={AGENT}
        />
      ))}
    </div>,
  );
}

const ELEMENTS = new Set([
  'DIV',
  'SPAN',
  'BUTTON',
  'A',
  'IMG',
  'STRONG',
  'EM',
  'DEL',
  'S',
  'MARK',
  'P',
  'BR',
  'CODE',
  'PRE',
  'BLOCKQUOTE',
  'UL',
  'OL',
  'LI',
  'H1',
  'H2',
  'H3',
  'H4',
  'H5',
  'H6',
  'HR',
  'TABLE',
  'THEAD',
  'TBODY',
  'TR',
  'TH',
  'TD',
  'VIDEO',
]);
const LINK = /^(https?:|mailto:)/;

describe('the room of every kind', { timeout: 30000 }, () => {
  it('adds no element, handler, link or image source outside the allowed set', () => {
    const { container } = renderRoom();
    const hostile = messages.filter((m) => HOSTILE_TEXTS.includes(m.text));
    expect(hostile).toHaveLength(HOSTILE_TEXTS.length);
    // The window's own icons are the only vector graphics.
    const icons = Array.from(container.querySelectorAll('svg.lucide'));
    const own = (element: Element) => icons.some((icon) => icon.contains(element));
    expect(icons.length).toBeGreaterThan(0);
    for (const element of Array.from(container.querySelectorAll('*')).filter((e) => !own(e))) {
      expect(ELEMENTS, element.outerHTML.slice(0, 80)).toContain(element.tagName);
      for (const attribute of Array.from(element.attributes))
        expect(attribute.name, element.outerHTML.slice(0, 80)).not.toMatch(/^on/i);
      const href = element.getAttribute('href');
      if (href !== null) expect(href).toMatch(LINK);
      if (element.tagName === 'VIDEO') expect(element.getAttribute('src')).toMatch(/^https?:/);
      if (element.tagName === 'IMG')
        expect(element.getAttribute('src')).toMatch(/^(https?:|blob:)/);
    }
    // What the hostile texts tried is there, as text.
    expect(container.textContent).toContain('<img src=x onerror=alert(1)>');
    // An image of a customer's host is a link to it: the page does not fetch it.
    expect(container.querySelector('a[href="https://img.example.com/a.png"]')).not.toBeNull();
    expect(container.querySelector('img[src^="https://img.example.com/"]')).toBeNull();
    expect(container.querySelector('a[href="mailto:someone@example.com"]')).not.toBeNull();
    const submit = screen.getAllByText('submit:yes')[0]!;
    expect(submit.tagName).toBe('A');
    expect(submit.hasAttribute('href')).toBe(false);
  });

  it('draws each kind with its sizes, texts and states', async () => {
    const { container } = renderRoom();
    const images = screen.getAllByTestId('image-bubble');
    expect(images.map((node) => [node.style.width, node.style.height])).toEqual([
      ['560px', '168px'],
      ['320px', '320px'],
    ]);
    expect(screen.getByTestId('video-meta').textContent).toBe('01:15');
    expect(screen.getByTestId('voice-bubble').textContent).toContain('7″');
    expect(screen.getByTestId('file-bubble').textContent).toContain('quarterly-report-f...pdf');
    expect(screen.getByTestId('file-bubble').textContent).toContain('1.5MB');
    // The sticker's image comes out of its package's archive.
    await waitFor(() =>
      expect(
        screen.getByTestId('sticker-bubble').querySelector('img')?.getAttribute('src'),
      ).toMatch(/^blob:image\/(png|gif|webp):[1-9]/),
    );
    expect(screen.getByText('語音通話已結束 01:00:00')).toBeTruthy();
    expect(screen.getByText('通話已結束')).toBeTruthy();
    expect(screen.getByText('未知類型的訊息')).toBeTruthy();
    expect(screen.getByText('未來的事件')).toBeTruthy();
    expect(screen.getByText('客服人員已將對話切換至 WebChat 管道')).toBeTruthy();
    expect(screen.getByText('示範秘書結束服務 服務時長 01:35')).toBeTruthy();
    // Handover cards are hidden in customer rooms.
    expect(screen.queryByTestId('handover-card')).toBeNull();
    const card = screen.getByTestId('template-card');
    expect(
      within(card)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['查看', '危險']);
    expect(container.querySelector('[data-testid="markdown-body"] h2')?.textContent).toBe(
      '訂單說明',
    );
    expect(container.querySelector('[data-testid="markdown-body"] ul ul li')?.textContent).toBe(
      '子項目',
    );
  });

  it('reads every event to its text; an event without one is not drawn', () => {
    const { container } = renderRoom();
    const lines = new Set(
      Array.from(
        container.querySelectorAll('[data-testid="system-line"], [data-testid="call-bubble"]'),
      ).map((node) => node.textContent),
    );
    for (const [content, , expected] of EVENT_TEXTS) {
      if (expected) expect(lines, String(content.eventName)).toContain(expected);
      else expect(messages.find((m) => m.event?.eventName === content.eventName)?.text).toBe('');
    }
    const silent = messages.find((m) => m.event?.eventName === 'AgentActive')!;
    expect(container.querySelector(`[data-message-id="${silent.id}"]`)).toBeNull();
  });

  it("reads quick replies, postbacks, mentions, identities and the service number's view", () => {
    renderRoom();
    expect(screen.getByText('要加購嗎？')).toBeTruthy();
    expect(screen.getByText('我選擇：加購')).toBeTruthy();
    const mention = screen.getByText('@示範擁有者');
    expect(mention.tagName).toBe('STRONG');
    // Mentions turn markdown off.
    expect(mention.closest('[data-testid="text-body"]')?.textContent).toContain('**庫存**');
    const identity = screen.getByText('以門市身分回覆').closest('[data-message-id]') as HTMLElement;
    expect(within(identity).getByTestId('sender-name').textContent).toBe('示範擁有者 for 信義門市');
    expect(screen.getByText('服務號專屬版本')).toBeTruthy();
    expect(screen.queryByText('一般版本')).toBeNull();
  });

  it('names the customer on the first message of each group only', () => {
    renderRoom();
    const names = screen.getAllByTestId('sender-name').map((node) => node.textContent);
    // Three customer messages: the second 4 minutes after the first, the third 6 minutes later.
    const firstDay = messages.slice(0, 4).map((m) => m.text);
    expect(firstDay).toEqual(['LINE進線', '你好，我想詢問訂單', '還有一個問題', '六分鐘後的追問']);
    const rows = firstDay
      .slice(1)
      .map((text) => screen.getByText(text).closest('[data-message-id]')!);
    expect(
      rows.map(
        (row) => within(row as HTMLElement).queryByTestId('sender-name')?.textContent ?? null,
      ),
    ).toEqual(['林小姐', null, '林小姐']);
    expect(names.filter((name) => name === '林小姐').length).toBeGreaterThan(2);
  });

  it('shows who read and received the own messages', () => {
    renderRoom();
    const marks = ['已讀回條測試 1', '已讀回條測試 2', '已讀回條測試 3'].map((text) => {
      const row = screen.getByText(text).closest('[data-message-id]') as HTMLElement;
      return Array.from(within(row).getByTestId('receipt-dots').children).map((dot) =>
        dot.getAttribute('data-mark'),
      );
    });
    expect(marks).toEqual([['read'], ['received'], ['unread']]);
  });
});
