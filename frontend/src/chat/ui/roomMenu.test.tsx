// The room row's menus against the in-process dev platform, signed in as the demo secretary with
// the customer directory: favourite and VIP marks reach the server first, then the store and the
// row; the hover entries show while the pointer is over the row; a refusal leaves the flag; rooms
// that are not customer rooms offer no marks. The avatar opens the room with its right panel.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { registerCrmNamespace } from '@/crm/crmNamespace';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { useRoomListStore } from '../stores/roomListStore';
import { useWindowStore } from '../stores/windowStore';
import type { ChatRoom } from '../chatTypes';
import { signedInSecretary, SECRETARY_DB } from '../testSupport';
import { useWindowPanelStore } from '../windows/panelStore';
import { whenWindowsSettled } from '../windows/windowActions';
import { MessagesScreen } from './MessagesScreen';
import { roomMenuActions } from './RoomMenu';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const ROOM = 'room-svc-active-07';
const CONTACT = 'contact-room-svc-active-07';
const rows = (sql: string) => shell.database!.raw(sql, [], SECRETARY_DB);
const rowOf = (roomId: string) =>
  document.querySelector<HTMLElement>(`[data-testid="room-list"] [data-room-id="${roomId}"]`);
// the toasts follow a server round trip, slow while other suites run beside this one
const LONG = { timeout: 10000 };
const storeRoom = (roomId: string) => useRoomListStore.getState().roomSnapshotsById[roomId];

async function renderScreen() {
  renderWithProviders(
    <>
      <MessagesScreen />
      <Toaster />
    </>,
  );
  await waitFor(() => expect(rowOf(ROOM)).not.toBeNull());
}

/** Right-clicks the row and picks the entry of that text from its menu. */
function pick(roomId: string, text: string) {
  fireEvent.contextMenu(rowOf(roomId)!, { clientX: 40, clientY: 40 });
  const menu = screen.getByTestId('room-context-menu');
  fireEvent.click(within(menu).getByText(text));
}

describe('the room menu entries', () => {
  const room = (overrides: Partial<ChatRoom>): ChatRoom => ({
    id: 'r',
    roomType: 'SERVICES',
    status: 'serving',
    ...overrides,
  });
  it.each<[string, ChatRoom, boolean, string[]]>([
    ['a customer room', room({}), true, ['pin', 'favorite', 'vip']],
    ['with unread', room({ unreadCount: 2 }), true, ['pin', 'markRead', 'favorite', 'vip']],
    [
      'a services-typed group',
      room({ roomType: 'GROUP', bffType: 'services' }),
      true,
      ['pin', 'favorite', 'vip'],
    ],
    ['a merged source', room({ mergeTargetRoomId: 'other' }), true, ['pin']],
    ['the personal room', room({ roomType: 'PERSON' }), true, ['pin']],
    ['no customer directory', room({}), false, ['pin']],
  ])('%s', (_case, value, offered, expected) => {
    expect(roomMenuActions(value, offered)).toEqual(expected);
  });
});

describe('favourite and VIP marks from the room list', { timeout: 40000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    await control(platform, 'crm/reseed', 'POST');
    shell = await signedInSecretary(platform, undefined, registerCrmNamespace);
    resetChatStores();
    resetChatInstallForTests();
    installChat();
  }, 30000);

  it('marks a favourite on the server, in the store and the database, kept by a reload', async () => {
    await renderScreen();
    // a second click before the answer joins the first write
    pick(ROOM, '設為收藏');
    pick(ROOM, '設為收藏');
    await screen.findByText('已加入收藏', {}, LONG);
    expect(screen.queryByText('加入收藏失敗')).toBeNull();
    const [added, ...again] = await requestsOf(platform, 'AddFavorite');
    expect(again).toEqual([]);
    expect(added!.variables).toMatchObject({ request: { objectId: CONTACT, type: 'Contact' } });
    expect(storeRoom(ROOM)?.isFavorite).toBe(true);
    expect(
      rows(`SELECT user_id, deleted FROM client_favorites WHERE client_id = '${CONTACT}'`),
    ).toEqual([{ user_id: 'acc-demo-agent', deleted: 0 }]);
    // the list's own projection reads the same favourite back
    await act(() => loadRooms({ silent: true }));
    expect(storeRoom(ROOM)?.isFavorite).toBe(true);
    expect(within(rowOf(ROOM)!).getByLabelText('收藏')).toBeInTheDocument();

    pick(ROOM, '取消收藏');
    await screen.findByText('已取消收藏', {}, LONG);
    expect(await requestsOf(platform, 'RemoveFavorite')).toHaveLength(1);
    expect(storeRoom(ROOM)?.isFavorite).toBe(false);
    expect(
      rows(`SELECT COUNT(*) AS n FROM client_favorites WHERE client_id = '${CONTACT}'`),
    ).toEqual([{ n: 0 }]);
  });

  it('marks a VIP from the hover menu and shows the mark on the row', async () => {
    await renderScreen();
    // the hover entries while the pointer is over the row only
    const hoverMenu = () => within(rowOf(ROOM)!).queryByTestId('room-hover-menu');
    expect(hoverMenu()).toBeNull();
    fireEvent.mouseEnter(rowOf(ROOM)!);
    expect(hoverMenu()).not.toBeNull();
    fireEvent.mouseLeave(rowOf(ROOM)!);
    expect(hoverMenu()).toBeNull();
    fireEvent.mouseEnter(rowOf(ROOM)!);
    fireEvent.click(
      within(within(rowOf(ROOM)!).getByTestId('room-hover-menu')).getByText('標記為VIP'),
    );
    await screen.findByText('已標記為VIP', {}, LONG);
    expect((await requestsOf(platform, 'VipBindLabelObject'))[0]!.variables).toMatchObject({
      request: { objectId: CONTACT },
    });
    expect(storeRoom(ROOM)?.isVip).toBe(true);
    expect(within(rowOf(ROOM)!).getByText('VIP')).toBeInTheDocument();
    expect(rows(`SELECT status FROM vip_contacts WHERE client_id = '${CONTACT}'`)).toHaveLength(1);
  });

  it('leaves the flag when the server refuses, with the failure toast', async () => {
    await renderScreen();
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'VipBindLabelObject',
      msg: '',
    });
    pick(ROOM, '標記為VIP');
    await screen.findByText('標記VIP失敗', {}, LONG);
    expect(storeRoom(ROOM)?.isVip).not.toBe(true);
    expect(within(rowOf(ROOM)!).queryByText('VIP')).toBeNull();
  });

  it('offers the marks on customer rooms only, and the menu closes on Escape', async () => {
    await renderScreen();
    const personal = useRoomListStore
      .getState()
      .rooms.find((room) => room.roomType === 'PERSON' || room.roomType === 'ACCOUNT_PERSON');
    expect(personal).toBeDefined();
    fireEvent.contextMenu(rowOf(personal!.id)!);
    const menu = screen.getByTestId('room-context-menu');
    expect(within(menu).queryByText('設為收藏')).toBeNull();
    expect(within(menu).getByText('設為置頂')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('room-context-menu')).toBeNull();
  });

  it('opens the room in one window with its right panel from the avatar', async () => {
    await renderScreen();
    fireEvent.click(within(rowOf(ROOM)!).getByTestId('room-avatar'));
    await waitFor(() => expect(useWindowPanelStore.getState().panelRoomId).toBe(ROOM), LONG);
    await act(() => whenWindowsSettled());
    const state = useWindowStore.getState();
    expect([state.openWindows, state.layoutMode]).toEqual([[ROOM], 'single']);
  });
});
