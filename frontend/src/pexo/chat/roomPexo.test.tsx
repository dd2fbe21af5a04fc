// A chat window's mini-apps against the in-process dev platform: the header offers the room's
// items, the chosen one opens in the side panel, answers the page's requests with the room's
// opener, sends into the room, and a message's menu opens its own tab for that message.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { senderKindOf, type ChatMessage } from '@/chat/chatTypes';
import { signedInSecretary } from '@/chat/testSupport';
import { renderRoomWindow, roomWindowOf } from '@/chat/windows/roomWindow.test-support';
import { requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { pexoItemsFromServer } from '../pexoItem';
import { pexoSource, usePexoStore } from '../pexoStore';
import { openCardPexo } from './openPexo';
import { embedPanelHeight } from './PexoEmbedPanel';
import { useRoomPexoStore } from './roomPexoStore';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { useRoomMessagesStore } from '@/chat/stores/roomMessagesStore';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const TEAM_ROOM = 'room-demo-members';
const SERVICE_ROOM = 'room-svc-active-01';
const PROBE = 'https://probe.test';
const originalList = pexoSource.list;

const room = (fields: Record<string, unknown>) => ({
  supportDevice: 'Desktop',
  displayType: 'Room',
  endPointUrl: `${PROBE}/app`,
  ...fields,
});

const SERVER = [
  room({
    id: 'agents',
    displayName: 'Agents',
    displayLocation: 'ChatRoomHeader',
    roomType: ['servicemember'],
  }),
  room({
    id: 'customers-only',
    displayName: 'Customers',
    displayLocation: 'Toolbar',
    roomType: ['services'],
  }),
  room({ id: 'embed-tool', displayName: 'Embedded', displayLocation: 'ObjectTitle' }),
  room({ id: 'msg-tool', displayName: 'Quote it', displayLocation: 'MessageMenu' }),
  room({
    id: 'profile',
    displayName: 'Profile',
    displayLocation: 'CustomerProfile',
    roomType: ['services'],
  }),
];

/** Sends a request as the frame's page and resolves its answer. */
async function ask(frame: HTMLIFrameElement, method: string, params: unknown = {}, origin = PROBE) {
  const post = vi.spyOn(frame.contentWindow!, 'postMessage').mockImplementation(() => undefined);
  const callbackId = `cb-${method}-${Math.random()}`;
  const answered = () =>
    post.mock.calls
      .map((call) => call[0] as { type?: string; callbackId?: string; response?: unknown })
      .find((message) => message.type === 'response' && message.callbackId === callbackId);
  act(() => {
    window.dispatchEvent(
      new MessageEvent('message', {
        origin,
        source: frame.contentWindow,
        data: { __lumoPexoBridge: true, type: 'request', callbackId, method, params },
      }),
    );
  });
  await waitFor(() => expect(answered()).toBeDefined());
  const response = answered()!.response as Record<string, unknown>;
  post.mockRestore();
  return response;
}

const activeFrame = () => {
  const panel = screen.getByTestId('pexo-side-panel');
  const frames = [...panel.querySelectorAll('iframe')];
  return frames.find((frame) => frame.parentElement!.style.display !== 'none')!;
};

describe('mini-apps in a chat window', { timeout: 60000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    shell = await signedInSecretary(platform);
    resetChatStores();
    resetChatInstallForTests();
    installChat();
    usePexoStore.getState().reset();
    useRoomPexoStore.setState({ byRoom: {} });
    localStorage.removeItem('pexo.recentUsage.v1');
    pexoSource.list = () => Promise.resolve(pexoItemsFromServer(SERVER));
  }, 30000);

  afterEach(() => {
    pexoSource.list = originalList;
  });

  it('opens a header item with the room opener, sends into the room and offers message items', async () => {
    await renderRoomWindow(TEAM_ROOM);
    const win = roomWindowOf(TEAM_ROOM);
    const header = within(win).getByTestId('pexo-header-actions');
    fireEvent.click(within(header).getByRole('button', { name: 'PEXO 下沉面板' }));
    const embedded = within(win).getByTestId('pexo-embed-panel');
    expect(embedded.style.height).toBe(`${embedPanelHeight(window.innerHeight)}px`);
    expect(within(embedded).getByRole('tab', { name: 'Embedded' })).toBeTruthy();
    expect(embedded.querySelector('iframe')!.src).toMatch(/^https:\/\/probe\.test\/app\?locale=/);
    // nothing is measured here, so every header action is in the menu
    fireEvent.click(within(header).getByRole('button', { name: '更多操作' }));
    const entries = within(header).getAllByRole('menuitem');
    expect(entries.map((entry) => entry.textContent)).toEqual(['A' + 'Agents']);
    fireEvent.click(entries[0]!);

    await waitFor(() => expect(screen.getByTestId('pexo-side-panel')).toBeTruthy());
    // the header action closed the embedded panel
    expect(within(win).queryByTestId('pexo-embed-panel')).toBeNull();
    const frame = activeFrame();
    const address = new URL(frame.src);
    expect(address.origin + address.pathname).toBe(`${PROBE}/app`);
    expect(address.searchParams.get('locale')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('pexo.recentUsage.v1')!)).toHaveProperty('agents');
    fireEvent.load(frame);

    const opener = await ask(frame, 'getOpener');
    expect(opener).toMatchObject({
      code: 'Pexo.OK',
      data: {
        openerScene: 'Room',
        openerType: 'serviceMember',
        openerSource: 'roomToolbar',
        roomId: TEAM_ROOM,
        userInfo: { userType: 'employee' },
      },
    });
    expect((opener.data as { roomInfo: { roomName: string } }).roomInfo.roomName).toMatch(
      /^團隊聊天室/,
    );

    expect(await ask(frame, 'sendMessage', { msg: '來自 PEXO 的問候' })).toEqual({
      code: 'Pexo.OK',
      data: true,
    });
    const sends = await requestsOf(platform, 'SendMessage');
    expect(JSON.stringify(sends.at(-1)?.variables)).toContain('來自 PEXO 的問候');
    await waitFor(() => expect(within(win).getByText('來自 PEXO 的問候')).toBeTruthy());

    const shared = ask(frame, 'shareTargetPicker', { templateObj: '分享給大家', type: 'all' });
    const picker = await screen.findByTestId('share-picker');
    expect(within(picker).getByText('分享給大家')).toBeTruthy();
    const target = within(picker).getAllByRole('checkbox')[0]!;
    const targetName = target.parentElement!.textContent!;
    fireEvent.click(target);
    fireEvent.click(within(picker).getByRole('button', { name: '分享' }));
    const answer = await shared;
    expect(answer).toMatchObject({ code: 'Pexo.OK', data: { messageType: 'text' } });
    const sharedRoom = (answer.data as { roomId: string }).roomId;
    expect(useRoomListStore.getState().roomSnapshotsById[sharedRoom]?.name).toBe(targetName);
    await waitFor(async () => {
      const sent = await requestsOf(platform, 'SendMessage');
      expect(JSON.stringify(sent.at(-1)?.variables)).toContain('分享給大家');
      expect(JSON.stringify(sent.at(-1)?.variables)).toContain(sharedRoom);
    });

    expect(await ask(frame, 'changePexoTitle', { title: '新標題' })).toMatchObject({
      code: 'Pexo.OK',
    });
    await waitFor(() =>
      expect(within(screen.getByTestId('pexo-side-panel')).getByText('新標題')).toBeTruthy(),
    );

    fireEvent.contextMenu(within(win).getByText('來自 PEXO 的問候'));
    const menu = await screen.findByTestId('message-menu');
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Quote it' }));
    await waitFor(() =>
      expect(useRoomPexoStore.getState().byRoom[TEAM_ROOM]?.tabs.map((tab) => tab.item.id)).toEqual(
        ['msg-tool', 'agents'],
      ),
    );
    const messageFrame = activeFrame();
    expect(messageFrame).not.toBe(frame);
    fireEvent.load(messageFrame);
    const fromMessage = await ask(messageFrame, 'getOpener');
    expect(fromMessage.data).toMatchObject({
      openerSource: 'message',
      msg: '來自 PEXO 的問候',
    });
    expect((fromMessage.data as { msgId: string }).msgId).toBeTruthy();

    expect(await ask(messageFrame, 'closePexo')).toMatchObject({ code: 'Pexo.OK' });
    await waitFor(() =>
      expect(useRoomPexoStore.getState().byRoom[TEAM_ROOM]?.tabs.map((tab) => tab.item.id)).toEqual(
        ['agents'],
      ),
    );
  });

  // A card's "pexo" address from outside the tenant would get the room's host interface (send as
  // the agent, read other rooms): it opens outside the page instead, as a link does.
  it("opens a customer card's pexo address outside the page and a robot card's in the panel", async () => {
    const opened: unknown[] = [];
    shell.on('open_path', (args) => {
      opened.push(args?.path);
      return null;
    });
    await renderRoomWindow(SERVICE_ROOM);
    const win = roomWindowOf(SERVICE_ROOM);
    const card = (id: string, sourceType: string): ChatMessage => ({
      id,
      roomId: SERVICE_ROOM,
      sender: senderKindOf(sourceType),
      sourceType,
      type: 'template',
      text: 'card',
      createdAt: Date.now(),
      status: 'sent',
      template: {
        title: `Offer ${id}`,
        actions: [{ id: 'a1', type: 'pexo', text: `Open ${id}`, url: `https://cards.test/${id}` }],
      },
    });
    act(() =>
      useRoomMessagesStore.setState((state) => ({
        messagesByRoom: {
          ...state.messagesByRoom,
          [SERVICE_ROOM]: [
            ...(state.messagesByRoom[SERVICE_ROOM] ?? []),
            card('from-customer', 'Customer'),
            card('from-robot', 'Robot'),
          ],
        },
      })),
    );

    fireEvent.click(await within(win).findByRole('button', { name: 'Open from-customer' }));
    await waitFor(() => expect(opened).toEqual(['https://cards.test/from-customer']));
    expect(document.querySelector('iframe[src^="https://cards.test/"]')).toBeNull();
    expect(useRoomPexoStore.getState().byRoom[SERVICE_ROOM]?.tabs ?? []).toEqual([]);

    fireEvent.click(within(win).getByRole('button', { name: 'Open from-robot' }));
    const panel = await screen.findByTestId('right-panel');
    await waitFor(() =>
      expect(
        within(panel).getByRole('tab', { name: 'Open from-robot' }).getAttribute('aria-selected'),
      ).toBe('true'),
    );
    expect(panel.querySelector('iframe[src^="https://cards.test/from-robot"]')).not.toBeNull();
    expect(opened).toEqual(['https://cards.test/from-customer']);
  });

  it("puts a customer room's tabs in the customer panel and keeps the token from unlisted cards", async () => {
    await renderRoomWindow(SERVICE_ROOM);
    const win = roomWindowOf(SERVICE_ROOM);
    const header = within(win).getByTestId('pexo-header-actions');
    fireEvent.click(within(header).getByRole('button', { name: '更多操作' }));
    expect(
      within(header)
        .getAllByRole('menuitem')
        .map((entry) => entry.textContent),
    ).toEqual(['CCustomers']);
    fireEvent.click(within(header).getByRole('menuitem'));
    const panel = await screen.findByTestId('right-panel');
    await waitFor(() =>
      expect(
        within(panel).getByRole('tab', { name: 'Customers' }).getAttribute('aria-selected'),
      ).toBe('true'),
    );
    expect(within(panel).getByRole('tab', { name: 'Profile' })).toBeTruthy();
    const listed = panel.querySelector('iframe')!;
    fireEvent.load(listed);
    expect(await ask(listed, 'getAuthToken')).toEqual({
      code: 'Pexo.OK',
      data: expect.stringMatching(/.+/),
    });

    const message = { id: 'card-1', type: 'template', text: 'card' } as ChatMessage;
    const roomNow = useRoomListStore.getState().roomSnapshotsById[SERVICE_ROOM]!;
    act(() =>
      openCardPexo(roomNow, message, {
        id: 'template-pexo:card-1:a1',
        title: 'Elsewhere',
        url: 'http://elsewhere.test/card',
      }),
    );
    await waitFor(() =>
      expect(
        within(panel).getByRole('tab', { name: 'Elsewhere' }).getAttribute('aria-selected'),
      ).toBe('true'),
    );
    const card = panel.querySelector<HTMLIFrameElement>('iframe[src^="http://elsewhere.test/"]')!;
    fireEvent.load(card);
    expect(await ask(card, 'getAuthToken', {}, 'http://elsewhere.test')).toEqual({
      code: 'Pexo.OK',
      data: null,
    });
  });
});
