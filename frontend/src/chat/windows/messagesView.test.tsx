// The messages view against the in-process dev platform: room clicks open windows, the list's
// unread divider, locks, the right panel beside the other windows, Escape, the read-only notices, the basic rooms' titles and a tenant
// switch.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { switchTenantFromUi } from '@/tenant/tenantSwitch';
import { installMessageEntries, uninstallMessageEntries } from '@/tasks/messageEntries';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { whenChatIdle } from '../roomList/chatBackground';
import { signedInSecretary } from '../testSupport';
import { panelShareOf, useWindowPanelStore } from './panelStore';
import { panelWidthOf } from './RightPanel';
import { openWindow, whenWindowsSettled } from './windowActions';
import { chatWindowOf, clickRoomRow, renderMessagesScreen } from './windowTestSupport';
import { useWindowStore } from '../stores/windowStore';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
const HISTORY = 'room-svc-history';

const renderScreen = renderMessagesScreen;
const windowOf = chatWindowOf;
const clickRoom = async (roomId: string) => void (await clickRoomRow(roomId));

describe('the messages view', { timeout: 40000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    await signedInSecretary(platform);
    resetChatStores();
    resetChatInstallForTests();
    installChat();
  }, 30000);

  it('shows the empty state, then the clicked room with the divider before the third-last foreign message', async () => {
    const roomId = 'room-svc-active-07';
    // after the seeded message: customer, own, customer, own, customer, own
    for (let i = 1; i <= 6; i += 1) {
      const own = i % 2 === 0;
      await control(platform, 'chat/messages', 'POST', {
        roomId,
        message: {
          id: `${roomId}-extra-${i}`,
          type: 'Text',
          sourceType: own ? 'Agent' : 'Customer',
          senderId: own ? 'emp-demo-agent' : `contact-${roomId}`,
          sendTime: Date.UTC(2026, 11, 2, 9, i),
          content: { text: `extra ${i}` },
        },
      });
    }
    await control(platform, 'chat/room', 'PATCH', { roomId, fields: { unreadCount: 3 } });
    await renderScreen();
    expect(screen.getByText('尚未開啟聊天室')).toBeInTheDocument();
    expect(screen.getByText('請從左側選擇客戶，或使用搜尋快速打開聊天。')).toBeInTheDocument();
    await clickRoom(roomId);
    const list = await waitFor(() => within(windowOf(roomId)!).getByTestId('message-list'));
    await waitFor(() =>
      expect(list.querySelectorAll('[data-list-item="message"]')).toHaveLength(7),
    );
    const keys = [...list.querySelectorAll<HTMLElement>('[data-list-item]')].map(
      (item) => item.dataset.key,
    );
    // foreign from the end: extra 5, extra 3, extra 1
    // the seeded message is of the day before: a date separator, then the divider
    expect(keys.slice(keys.indexOf('unread') - 2, keys.indexOf('unread') + 2)).toEqual([
      `${roomId}-msg-1`,
      'date:2026-11-2',
      'unread',
      `${roomId}-extra-1`,
    ]);
    expect(keys.filter((key) => key?.startsWith('date:'))).toHaveLength(2);
    expect(within(list).getByTestId('unread-divider')).toHaveTextContent('以下未讀');
    expect(screen.queryByText('尚未開啟聊天室')).toBeNull();
    // opening read the room
    expect(await requestsOf(platform, 'ReadMessage')).toHaveLength(1);
  });

  it('refuses a lock past the limit and closes the active window on Escape', async () => {
    await renderScreen();
    act(() => useWindowStore.setState({ maxVisibleWindows: 3 }));
    for (const id of ['room-svc-active-01', 'room-svc-active-03', HISTORY]) await clickRoom(id);
    const lock = (roomId: string) => {
      fireEvent.click(within(windowOf(roomId)!).getByTestId('window-more'));
      fireEvent.click(within(windowOf(roomId)!).getByRole('menuitem', { name: '鎖定聊天室' }));
    };
    lock('room-svc-active-01');
    lock('room-svc-active-03');
    lock(HISTORY);
    expect(await screen.findByText('已達到鎖定上限，請先解鎖其他聊天室。')).toBeInTheDocument();
    expect(useWindowStore.getState().lockedWindowIds).toEqual([
      'room-svc-active-01',
      'room-svc-active-03',
    ]);
    expect(
      screen.getAllByTestId('chat-window-header').every((h) => h.dataset.compact === 'true'),
    ).toBe(true);
    // the active window is the one opened last
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(windowOf(HISTORY)).toBeNull());
    expect(useWindowStore.getState().activeWindowId).toBe('room-svc-active-03');
  });

  it("opens a window's customer panel beside the other windows and closes it again", async () => {
    await renderScreen();
    act(() => useWindowStore.setState({ maxVisibleWindows: 3 }));
    const ids = ['room-svc-active-01', 'room-svc-active-03', HISTORY];
    for (const id of ids) await clickRoom(id);
    const toggle = () => within(windowOf('room-svc-active-03')!).getByTestId('panel-toggle');
    fireEvent.click(toggle());
    await waitFor(() =>
      expect(within(windowOf('room-svc-active-03')!).getByTestId('right-panel')).toBeVisible(),
    );
    expect(
      screen
        .getAllByTestId('chat-window')
        .map((w) => w.dataset.roomId)
        .sort(),
    ).toEqual([...ids].sort());
    expect(screen.getAllByTestId('right-panel')).toHaveLength(1);
    fireEvent.click(toggle());
    await waitFor(() => expect(screen.queryByTestId('right-panel')).toBeNull());
    expect(screen.getAllByTestId('chat-window')).toHaveLength(3);
  });

  it("lays a window's panel over a narrow window and beside a wide one, as its width is reported", async () => {
    // jsdom lays nothing out: the window's width is set here and reported by a resize observer
    // that reports when told
    const widths = new Map<string, number>();
    const observed = new Map<Element, ResizeObserverCallback>();
    class ReportingObserver {
      constructor(private readonly callback: ResizeObserverCallback) {}
      observe(element: Element) {
        observed.set(element, this.callback);
      }
      unobserve(element: Element) {
        observed.delete(element);
      }
      disconnect() {
        for (const [element, callback] of observed)
          if (callback === this.callback) observed.delete(element);
      }
    }
    const realWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth');
    Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
      configurable: true,
      get(this: HTMLElement) {
        return (this.dataset.testid === 'chat-window' && widths.get(this.dataset.roomId!)) || 0;
      },
    });
    globalThis.ResizeObserver = ReportingObserver as unknown as typeof ResizeObserver;
    try {
      await renderScreen();
      await clickRoom(HISTORY);
      fireEvent.click(within(windowOf(HISTORY)!).getByTestId('panel-toggle'));
      const panel = await waitFor(() => within(windowOf(HISTORY)!).getByTestId('right-panel'));
      const report = (width: number) =>
        act(() => {
          widths.set(HISTORY, width);
          const frame = windowOf(HISTORY)!;
          observed.get(frame)?.([], {} as ResizeObserver);
        });
      const share = panelShareOf(HISTORY);
      report(600);
      expect(panel).toHaveClass('absolute');
      expect(panel.style.width).toBe(`${Math.round(share * 600)}px`);
      report(1200);
      expect(panel).not.toHaveClass('absolute');
      expect(panel.style.width).toBe(`${Math.round(panelWidthOf(share, 1200))}px`);
    } finally {
      // @ts-expect-error jsdom has no resize observer of its own
      delete globalThis.ResizeObserver;
      if (realWidth) Object.defineProperty(HTMLElement.prototype, 'clientWidth', realWidth);
    }
  });

  it('opens the global search on Ctrl+K and on Cmd+K', async () => {
    await renderScreen();
    expect(screen.queryByPlaceholderText('搜尋客戶、訊息、任務、備忘與檔案')).toBeNull();
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    expect(
      await screen.findByPlaceholderText('搜尋客戶、訊息、任務、備忘與檔案'),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '關閉' }));
    await waitFor(() =>
      expect(screen.queryByPlaceholderText('搜尋客戶、訊息、任務、備忘與檔案')).toBeNull(),
    );
    fireEvent.keyDown(window, { key: 'K', metaKey: true });
    expect(
      await screen.findByPlaceholderText('搜尋客戶、訊息、任務、備忘與檔案'),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '關閉' }));
  });

  it('opens the task form and the memo dialog from a message menu', async () => {
    const roomId = 'room-svc-active-07';
    await control(platform, 'chat/messages', 'POST', {
      roomId,
      message: {
        id: `${roomId}-ask`,
        type: 'Text',
        sourceType: 'Customer',
        senderId: `contact-${roomId}`,
        sendTime: Date.UTC(2026, 11, 2, 9, 30),
        content: { text: 'please call me back tomorrow' },
      },
    });
    installMessageEntries();
    try {
      await renderScreen();
      await clickRoom(roomId);
      const win = windowOf(roomId)!;
      const bubble = await within(win).findByText('please call me back tomorrow');
      fireEvent.contextMenu(bubble);
      await waitFor(() =>
        expect(screen.queryAllByRole('menuitem').map((m) => m.textContent)).toContain('建立任務'),
      );
      fireEvent.click(screen.getByRole('menuitem', { name: '建立任務' }));
      const form = await screen.findByRole('dialog', { name: '新增任務' });
      expect(within(form).getByLabelText('任務名稱')).toHaveValue('please call me back tomorrow');
      fireEvent.keyDown(form, { key: 'Escape' });
      await waitFor(() => expect(screen.queryByRole('dialog', { name: '新增任務' })).toBeNull());
      fireEvent.contextMenu(bubble);
      fireEvent.click(await screen.findByRole('menuitem', { name: '建立備忘' }));
      expect(await screen.findByRole('dialog', { name: '新增備忘' })).toBeInTheDocument();
    } finally {
      uninstallMessageEntries();
    }
  });

  it.each([
    ['room-demo-members', '團隊聊天室'],
    ['room-demo-system', '系統聊天室'],
    ['room-demo-agent-person', '我的聊天室'],
  ])('titles the window of %s by its name in the language: %s', async (roomId, title) => {
    await renderScreen();
    await clickRoom(roomId);
    expect(within(windowOf(roomId)!).getByTestId('chat-window-title').textContent).toBe(title);
  });

  it('replaces the composer by the notice of a merged room and opens the target on click', async () => {
    await control(platform, 'chat/room', 'PATCH', {
      roomId: 'room-svc-active-05',
      fields: { mergeTargetRoomId: HISTORY },
    });
    await renderScreen();
    await act(() => openWindow('room-svc-active-05'));
    const notice = await within(windowOf('room-svc-active-05')!).findByTestId('read-only-notice');
    expect(notice).toHaveTextContent('聊天室已合併，點擊查看合併資料');
    fireEvent.click(notice);
    await waitFor(() => expect(windowOf(HISTORY)).not.toBeNull());
  });

  it('shows a left LINE group read-only', async () => {
    await renderScreen();
    await act(() => openWindow('room-group-01'));
    const notice = await within(windowOf('room-group-01')!).findByTestId('read-only-notice');
    expect(notice).toHaveTextContent('群組已退出，僅可查看歷史消息');
  });

  it('closes every window, returns to the multi layout and drops the panel at a tenant switch', async () => {
    await signedInSecretary(platform, '912345678');
    await act(() => openWindow('room-svc-active-01'));
    await act(() => whenWindowsSettled());
    useWindowStore.setState({ layoutMode: 'single' });
    useWindowPanelStore.setState({ panelRoomId: 'room-svc-active-01' });
    expect(await switchTenantFromUi('tenant-partner')).toBe(true);
    await whenChatIdle();
    expect(useWindowStore.getState()).toMatchObject({
      openWindows: [],
      layoutMode: 'multi',
      activeWindowId: null,
    });
    expect(useWindowPanelStore.getState().panelRoomId).toBeNull();
  });
});
