import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { platformOrigins } from '@/api/environment';
import { renderWithProviders } from '@/test/render';
import { messageFromServer } from '../chatMappers';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { createMessageMediaLayer } from '../media/messageMediaLayer';
import { MessageItem } from './MessageItem';
import { clearMessageActions, registerMessageAction } from './messageActions';
import { messageMedia, setMessageMedia, type DownloadState, type MessageMedia } from './mediaSeam';
import { isFetchableMediaUrl } from './safeLinks';
import { MINUTE, T0, msg, room, viewer } from './fixtures.test-support';
import { BUBBLE_TEXT_LIMIT } from './textLimits';

const show = (message: ChatMessage, where: ChatRoom = room({ roomType: 'PERSON' }), props = {}) =>
  renderWithProviders(
    <MessageItem message={message} room={where} viewer={viewer()} now={() => T0} {...props} />,
  );

afterEach(() => {
  clearMessageActions();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('context menu', () => {
  const ran: string[] = [];
  beforeEach(() => {
    ran.length = 0;
    registerMessageAction({
      id: 'copy',
      rule: 'copy',
      label: 'Copy',
      run: ({ message }) => void ran.push(`copy ${message.id}`),
    });
    registerMessageAction({
      id: 'recall',
      rule: 'recall',
      label: 'Recall',
      run: () => void ran.push('recall'),
    });
  });

  const entries = () => screen.queryAllByRole('menuitem').map((item) => item.textContent);
  const bubbleOf = (text: string) => screen.getByText(text).closest('[data-testid="text-body"]')!;

  it('lists the registered entries the message allows on a right click', () => {
    show(msg({ senderId: 'e-me', createdAt: T0 - 299000 }));
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(entries()).toEqual(['Copy', 'Recall']);
    fireEvent.click(screen.getByText('Copy'));
    expect(ran).toEqual(['copy m1']);
    expect(screen.queryByTestId('message-menu')).toBeNull();
  });

  it('drops recall after 300 seconds and what the window switches off', () => {
    show(msg({ senderId: 'e-me', createdAt: T0 - 301000 }), undefined, {
      disabledActions: new Set(['copy']),
    });
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(screen.queryByTestId('message-menu')).toBeNull();
  });

  it('opens on a 500 ms press, not on a shorter one or one that moves', () => {
    vi.useFakeTimers();
    show(msg());
    const bubble = bubbleOf('hello');
    fireEvent.pointerDown(bubble, { button: 0, clientX: 10, clientY: 10 });
    act(() => void vi.advanceTimersByTime(400));
    fireEvent.pointerUp(bubble);
    act(() => void vi.advanceTimersByTime(200));
    expect(entries()).toEqual([]);
    fireEvent.pointerDown(bubble, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(bubble, { clientX: 40, clientY: 10 });
    act(() => void vi.advanceTimersByTime(600));
    expect(entries()).toEqual([]);
    fireEvent.pointerDown(bubble, { button: 0, clientX: 10, clientY: 10 });
    act(() => void vi.advanceTimersByTime(500));
    expect(entries()).toEqual(['Copy']);
  });

  it('shows entries registered after the message was drawn', () => {
    clearMessageActions();
    show(msg());
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(screen.queryByTestId('message-menu')).toBeNull();
    act(
      () =>
        void registerMessageAction({
          id: 'copy',
          rule: 'copy',
          label: 'Copy',
          run: () => undefined,
        }),
    );
    fireEvent.contextMenu(bubbleOf('hello'));
    expect(entries()).toEqual(['Copy']);
  });
});

describe('bubbles', () => {
  it('shows the preview when a bubble fails to render', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const broken = msg({ type: 'image' });
    Object.defineProperty(broken, 'attachment', {
      get() {
        throw new Error('broken attachment');
      },
    });
    show(broken);
    expect(screen.getByTestId('bubble-fallback').textContent).toBe('[圖片]');
  });

  it('draws the next message in a reused row: no menu or fallback of the one before', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    registerMessageAction({ id: 'copy', rule: 'copy', label: 'Copy', run: () => undefined });
    const broken = msg({ id: 'm-broken', type: 'image' });
    Object.defineProperty(broken, 'attachment', {
      get() {
        throw new Error('broken attachment');
      },
    });
    const row = (message: ChatMessage) => (
      <MessageItem message={message} room={room({ roomType: 'PERSON' })} viewer={viewer()} />
    );
    const { rerender } = show(msg({ id: 'm-first', text: 'first' }));
    fireEvent.contextMenu(screen.getByText('first'));
    expect(screen.getByTestId('message-menu')).toBeTruthy();
    // a list scrolling hands the same row other messages
    rerender(row(msg({ id: 'm-second', text: 'second' })));
    expect(screen.getByText('second')).toBeTruthy();
    expect(screen.queryByTestId('message-menu')).toBeNull();
    rerender(row(broken));
    expect(screen.getByTestId('bubble-fallback').textContent).toBe('[圖片]');
    rerender(row(msg({ id: 'm-third', text: 'third' })));
    expect(screen.queryByTestId('bubble-fallback')).toBeNull();
    expect(screen.getByText('third')).toBeTruthy();
  });

  it('shows the preview when reading the message for the window fails', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const broken = msg({
      type: 'event',
      text: '群組已解散',
      event: { eventName: 'RoomDismiss', text: '群組已解散' },
    });
    Object.defineProperty(broken, 'structuredContent', {
      get() {
        throw new Error('broken content');
      },
    });
    show(broken);
    expect(screen.getByTestId('bubble-fallback').textContent).toBe('群組已解散');
  });

  it('opens only http, https and mailto links, and never navigates the page', () => {
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    show(msg({ text: 'see https://ok.example.com/x and [bad](javascript:alert(1)) and **b**' }));
    const good = screen.getByText('https://ok.example.com/x');
    const bad = screen.getByText(/bad/);
    expect(good.closest('a')?.getAttribute('href')).toBe('https://ok.example.com/x');
    expect(fireEvent.click(good)).toBe(false);
    // The refused link is left as text: nothing to follow.
    expect(bad.closest('a')).toBeNull();
    fireEvent.click(bad);
    expect(opened.mock.calls.map((call) => call[0])).toEqual(['https://ok.example.com/x']);
  });

  it('hands a submit link to the window, not to the browser', () => {
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    const submitted: string[] = [];
    show(msg({ text: 'reply submit:yes please' }), undefined, {
      onSubmitLink: (value: string) => submitted.push(value),
    });
    fireEvent.click(screen.getByText('submit:yes'));
    expect(submitted).toEqual(['submit:yes']);
    expect(opened).not.toHaveBeenCalled();
  });

  it('emphasises mentions with their names and marks the keyword', () => {
    const where = room({
      roomType: 'GROUP',
      members: [{ memberId: 'u1', userInfo: { name: 'Ann' } }],
    });
    show(
      msg({
        type: 'at',
        text: '@u1 please check the **order**',
        mentions: [{ target: { kind: 'member', memberId: 'u1' }, tokenText: '@u1' }],
      }),
      where,
      { keyword: 'ORDER' },
    );
    expect(screen.getByText('@Ann').tagName).toBe('STRONG');
    expect(screen.getByText('order').tagName).toBe('MARK');
    expect(screen.queryByTestId('markdown-body')).toBeNull();
  });

  it('marks the keyword in markdown texts only, never in its markup', () => {
    show(
      msg({ text: '**mark** the <mark> tag and [mark](https://x.example.com/mark)' }),
      undefined,
      {
        keyword: 'mark',
      },
    );
    const body = screen.getByTestId('markdown-body');
    expect(Array.from(body.querySelectorAll('mark')).map((m) => m.textContent)).toEqual([
      'mark',
      'mark',
      'mark',
    ]);
    expect(body.querySelector('a')?.getAttribute('href')).toBe('https://x.example.com/mark');
    expect(body.textContent).toContain('<mark>');
  });

  it('quotes the message it replies to', () => {
    const quoted = msg({ id: 'q1', type: 'voice', senderId: 'c1', attachment: { duration: 4.4 } });
    const clicked: string[] = [];
    show(
      msg({ id: 'm2', senderId: 'e-me', replyToId: 'q1' }),
      room({ customerId: 'c1', name: 'Cathy' }),
      {
        replyTo: quoted,
        onReplyClick: (m: ChatMessage) => clicked.push(m.id),
      },
    );
    fireEvent.click(screen.getByTestId('reply-quote'));
    expect(screen.getByTestId('reply-quote').textContent).toBe('Cathy: 4s');
    expect(clicked).toEqual(['q1']);
  });

  it('names the customer of a customer room on the customer side', () => {
    show(msg({ senderId: 'c1', senderName: 'line-name' }), room({ customerId: 'c1' }), {
      customer: { remarkName: 'VIP Cathy', name: 'Cathy' },
    });
    expect(screen.getByTestId('sender-name').textContent).toBe('VIP Cathy');
    expect(screen.getByTestId('message-avatar').textContent).toBe('V');
  });

  it('stamps a handed-over card and drops its actions; the pending one reads by sponsor', () => {
    const team = room({ roomType: 'SERVICE_MEMBER' });
    const card = (status: string, sponsorId: string) =>
      msg({
        id: `card-${status}-${sponsorId}`,
        type: 'template',
        text: '服務換手',
        structuredContent: {
          type: 'process',
          text: JSON.stringify({ event: 'TransferStart', status, sponsorId }),
        },
      });
    const { unmount } = show(card('Make', 'e-al'), team);
    expect(screen.getByTestId('handover-stamp').textContent).toBe('已接手');
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    unmount();
    show(card('Start', 'e-me'), team);
    show(card('Start', 'e-al'), team);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['取消', '接續']);
  });

  it("shows the state of an own failed message with the window's buttons", () => {
    const resent: string[] = [];
    show(msg({ senderId: 'e-me', status: 'failed', createdAt: T0 + 5 * MINUTE }), undefined, {
      onResend: (m: ChatMessage) => resent.push(m.id),
    });
    expect(screen.getByTestId('failed-icon')).toBeTruthy();
    expect(screen.getByText('發送失敗')).toBeTruthy();
    expect(screen.queryByText('刪除')).toBeNull();
    fireEvent.click(screen.getByText('重新發送'));
    expect(resent).toEqual(['m1']);
  });
});

describe('call events', () => {
  // a room whose members have read everything: a bubble of mine would show its read dots
  const members = [
    { memberId: 'e-me', type: 'user', lastReadSequence: 99 },
    { memberId: 'c1', type: 'user', lastReadSequence: 99, lastReceivedSequence: 99 },
  ];
  const customerRoom = room({ customerId: 'c1', members });
  const teamRoom = room({ roomType: 'SERVICE_MEMBER', members });
  const callEvent = (content: Record<string, unknown>, sourceType: string, senderId: string) =>
    messageFromServer({
      id: `call-${String(content.eventName)}-${sourceType}`,
      roomId: 'r1',
      type: 'Event',
      sequence: 5,
      sendTime: T0,
      senderId,
      senderName: '系統',
      sourceType,
      content,
    })!;

  it.each<[string, ChatRoom, Record<string, unknown>, string, string, string, 'join' | 'line']>([
    [
      'a call started in the team room',
      teamRoom,
      { eventName: 'CallCreate' },
      'Agent',
      'e-me',
      '發起了語音通話',
      'join',
    ],
    [
      'a call started with the customer',
      customerRoom,
      { eventName: 'CallCreate' },
      'Agent',
      'e-me',
      '發起了語音通話',
      'line',
    ],
    [
      'my call ended',
      customerRoom,
      { eventName: 'CallEnd', duration: 75 },
      'Agent',
      'e-me',
      '語音通話已結束 01:15',
      'line',
    ],
    [
      'an hour-long call ended',
      teamRoom,
      { eventName: 'CallEnd', duration: 3725 },
      'Agent',
      'e-me',
      '語音通話已結束 01:02:05',
      'line',
    ],
    [
      'the customer ended the call',
      customerRoom,
      { eventName: 'CallEnd', duration: 42 },
      'User',
      'c1',
      '通話已結束 00:42',
      'line',
    ],
    [
      'the customer cancelled',
      customerRoom,
      { eventName: 'CallCancel' },
      'User',
      'c1',
      '通話已取消',
      'line',
    ],
    [
      'the customer rejected',
      customerRoom,
      { eventName: 'CallReject' },
      'User',
      'c1',
      '通話已拒絕',
      'line',
    ],
    [
      'the call was not answered',
      customerRoom,
      { eventName: 'CallTimeout' },
      'Agent',
      'e-me',
      '通話未接聽',
      'line',
    ],
  ])('draws %s as a centred line', (_name, where, content, sourceType, senderId, text, kind) => {
    const joined: string[] = [];
    const restore = setMessageMedia({ ...messageMedia(), joinCall: (m) => void joined.push(m.id) });
    try {
      const message = callEvent(content, sourceType, senderId);
      const { container } = show(message, where);
      const line = screen.getByTestId('call-line');
      expect(line.textContent).toBe(text);
      expect(line.className).toContain('justify-center');
      // no side, name, avatar, clock or read receipt of a bubble
      expect(container.querySelector('[data-side]')).toBeNull();
      for (const id of ['sender-name', 'message-avatar', 'receipt-dots', 'receipt-counts'])
        expect(screen.queryByTestId(id)).toBeNull();
      expect(container.textContent).not.toContain('系統');
      if (kind === 'join') {
        fireEvent.click(screen.getByTestId('call-join'));
        expect(joined).toEqual([message.id]);
      } else {
        expect(screen.queryByTestId('call-join')).toBeNull();
      }
    } finally {
      restore();
    }
  });

  it.each([
    ['CallCancel', 'Agent'],
    ['CallReject', 'Agent'],
  ])('draws nothing for a %s of the agent side', (eventName, sourceType) => {
    const { container } = show(callEvent({ eventName }, sourceType, 'e-me'), customerRoom);
    expect(container.textContent).toBe('');
  });

  it('starts a new sender group after a call line', () => {
    const call = callEvent({ eventName: 'CallTimeout' }, 'User', 'c1');
    show(msg({ id: 'after', senderId: 'c1', createdAt: T0 + 1000 }), customerRoom, {
      previous: call,
    });
    expect(screen.getByTestId('message-avatar')).toBeTruthy();
  });
});

describe('transfer states', () => {
  const media = (download: DownloadState, upload?: number): MessageMedia => ({
    resolveUrl: () => Promise.resolve(undefined),
    downloadState: () => download,
    uploadPercent: () => upload,
    download: () => undefined,
    cancelDownload: () => undefined,
    cancelUpload: () => undefined,
    openDownloadLocation: () => undefined,
    preview: () => undefined,
    playVoice: () => undefined,
    joinCall: () => undefined,
    subscribe: () => () => undefined,
  });
  const video = msg({ type: 'video', attachment: { fileId: 'f1', fileSize: 2048 } });
  const file = msg({ type: 'file', attachment: { fileName: 'a.pdf', fileSize: 10 } });

  it.each<[string, ChatMessage, DownloadState, number | undefined, string[]]>([
    ['video not downloaded', video, { status: 'idle' }, undefined, ['待下載', '2.0K', '下載']],
    [
      'video downloading',
      video,
      { status: 'downloading', percent: 40 },
      undefined,
      ['下載中 40%', '取消下載'],
    ],
    ['video waiting', video, { status: 'waiting' }, undefined, ['等待中', '取消下載']],
    ['video failed', video, { status: 'failed' }, undefined, ['重新下載', '重試']],
    ['video downloaded', video, { status: 'downloaded' }, undefined, ['已下載']],
    [
      'file downloaded',
      file,
      { status: 'downloaded' },
      undefined,
      ['10B', '已下載', '開啟下載位置'],
    ],
    ['file failed', file, { status: 'failed' }, undefined, ['下載失敗']],
    [
      'image uploading',
      msg({ type: 'image', status: 'sending', senderId: 'e-me' }),
      { status: 'idle' },
      42,
      ['上傳中 42%', '取消'],
    ],
  ])('%s', (_label, message, download, upload, texts) => {
    const restore = setMessageMedia(media(download, upload));
    try {
      const { container } = show(message);
      for (const text of texts) expect(container.textContent).toContain(text);
    } finally {
      restore();
    }
  });

  it('draws an indeterminate bar at 38 % without a percent', () => {
    const restore = setMessageMedia(media({ status: 'downloading' }));
    try {
      const { container } = show(video);
      const bar = container.querySelector('[data-testid="video-progress"]') as HTMLElement;
      expect(bar.style.width).toBe('38%');
    } finally {
      restore();
    }
  });
});

describe('bounded text', () => {
  it('lays out the first part of a megabytes long text and opens the whole of it on demand', () => {
    const text = `${'長'.repeat(BUBBLE_TEXT_LIMIT)}${'尾'.repeat(5 * 1024 * 1024)}`;
    const { container } = show(msg({ text }));
    const body = container.querySelector('[data-testid="text-body"]')!;
    expect(body.textContent!.length).toBe(BUBBLE_TEXT_LIMIT + 1);
    expect(body.textContent!.endsWith('長…')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '顯示全文' }));
    expect(screen.getByRole<HTMLTextAreaElement>('textbox', { name: '全文' }).value).toBe(text);
  });

  it.each<[string, Partial<ChatMessage>]>([
    ['a type the client does not know', { type: 'poll' as ChatMessage['type'], text: '' }],
    ['a text without any text', { type: 'text', text: '  ' }],
  ])('shows %s as not supported, not as an empty bubble', (_name, fields) => {
    show(msg(fields));
    expect(screen.getByTestId('text-unsupported').textContent).toBe('此訊息類型暫不支援顯示');
  });
});

describe('media of other hosts', () => {
  const platform = [...platformOrigins()][0]!;
  let restore: () => void = () => undefined;
  beforeEach(() => {
    restore = setMessageMedia(createMessageMediaLayer(messageMedia()));
  });
  afterEach(() => restore());

  const outside = 'https://cdn.customer.example/a.jpg';
  // message, the element the bubble shows (selector and address), or the link it shows instead
  it.each<[string, ChatMessage, { shown: string; src: string } | { link: string }]>([
    [
      'a thumbnail on the platform',
      msg({ type: 'image', attachment: { thumbnailUrl: `${platform}/t.jpg` } }),
      { shown: 'img', src: `${platform}/t.jpg` },
    ],
    [
      'a thumbnail elsewhere with the picture on the platform',
      msg({ type: 'image', attachment: { thumbnailUrl: outside, fileUrl: `${platform}/a.jpg` } }),
      { shown: 'img', src: `${platform}/a.jpg` },
    ],
    [
      'an image only elsewhere',
      msg({ type: 'image', attachment: { thumbnailUrl: outside, fileUrl: outside } }),
      { link: outside },
    ],
    [
      'an image behind user information',
      msg({ type: 'image', attachment: { fileUrl: `http://x@cdn.customer.example/a.jpg` } }),
      { link: 'http://x@cdn.customer.example/a.jpg' },
    ],
    [
      'a video on the platform with a poster elsewhere',
      msg({
        type: 'video',
        attachment: { fileUrl: `${platform}/v.mp4`, thumbnailUrl: outside },
      }),
      { shown: 'video', src: `${platform}/v.mp4` },
    ],
    [
      'a video only elsewhere',
      msg({ type: 'video', attachment: { fileUrl: 'https://VIDEO.customer.example:8443/v.mp4' } }),
      { link: 'https://video.customer.example:8443/v.mp4' },
    ],
  ])('%s', async (_, message, expected) => {
    const { container } = show(message);
    if ('shown' in expected) {
      await waitFor(() =>
        expect(container.querySelector(expected.shown)).toHaveAttribute('src', expected.src),
      );
    } else {
      expect(await screen.findByTestId('outside-media-link')).toHaveAttribute(
        'href',
        expected.link,
      );
    }
    // Whatever the bubble shows, the page fetches nothing from another host.
    for (const element of container.querySelectorAll('[src], [poster]')) {
      for (const name of ['src', 'poster']) {
        const value = element.getAttribute(name);
        if (value !== null) expect(isFetchableMediaUrl(value), value).toBe(true);
      }
    }
  });
});

describe("a video's first frame", () => {
  const platform = [...platformOrigins()][0]!;
  let restore: () => void = () => undefined;
  let answer: (url: string | undefined) => void = () => undefined;
  beforeEach(() => {
    // the poster's answer comes when the test gives it
    const media: MessageMedia = {
      ...messageMedia(),
      resolveUrl: () =>
        new Promise<string | undefined>((resolve) => {
          answer = resolve;
        }),
    };
    restore = setMessageMedia(media);
  });
  afterEach(() => restore());

  const video = msg({
    type: 'video',
    attachment: { fileId: 'f-clip', fileUrl: `${platform}/clip.mp4` },
  });

  it.each<[string, string | undefined, { img: string | null; video: string | null }]>([
    ['the poster once it is read', 'blob:poster', { img: 'blob:poster', video: null }],
    [
      'the first frame when there is no poster',
      undefined,
      { img: null, video: `${platform}/clip.mp4` },
    ],
  ])('shows %s, and no video element while the poster is read', async (_name, poster, shown) => {
    const { container } = show(video);
    const box = () => container.querySelector('[data-testid="video-bubble"]')!;
    expect(box()).toBeTruthy();
    expect(box().querySelector('video')).toBeNull();
    act(() => answer(poster));
    await waitFor(() =>
      expect(box().querySelector('img')?.getAttribute('src') ?? null).toBe(shown.img),
    );
    await waitFor(() =>
      expect(box().querySelector('video')?.getAttribute('src') ?? null).toBe(shown.video),
    );
  });
});
