// The chat windows: the open set under locks and the visible limit, the width rule, the right
// panel beside the other windows, and the open flow against the in-process dev platform.
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { resetChatStores } from '../roomList/scopeReset';
import { signedInSecretary } from '../testSupport';
import {
  closeRightPanel,
  openRightPanel,
  resetWindowPanels,
  useWindowPanelStore,
} from './panelStore';
import { readOnlyNoticeOf } from './readOnlyNotice';
import { openWindow, whenWindowsSettled } from './windowActions';
import { KEPT_CLOSED_ROOMS } from './closedRooms';
import { chooseOpenSet, layoutForWidth, shownWindowIds } from './windowRules';
import {
  closeWindow,
  setMaxVisibleWindows,
  toggleWindowLock,
  useWindowStore,
} from '../stores/windowStore';
import { useRoomListStore } from '../stores/roomListStore';
import { useRoomMessagesStore } from '../stores/roomMessagesStore';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
const room = (i: number) => `room-svc-active-${String(i).padStart(2, '0')}`;

describe('the open set', () => {
  it.each<[string, string[], string, number, string[], string[] | 'blocked']>([
    ['a new room goes first', ['a', 'b'], 'c', 4, [], ['c', 'a', 'b']],
    ['an open room stays where it is', ['a', 'b'], 'b', 4, [], ['a', 'b']],
    ['the last unlocked one closes', ['a', 'b', 'c'], 'd', 3, ['b', 'c'], ['d', 'b', 'c']],
    ['locked ones are skipped from the end', ['a', 'b', 'c'], 'd', 3, ['c'], ['d', 'a', 'c']],
    ['every candidate locked: nothing opens', ['a', 'b'], 'c', 2, ['a', 'b'], 'blocked'],
  ])('%s', (_name, open, id, limit, locked, expected) => {
    const choice = chooseOpenSet(open, id, limit, locked);
    if (expected === 'blocked') expect(choice).toEqual({ open, closed: [], blocked: true });
    else expect(choice.open).toEqual(expected);
  });

  it.each<[number, number, number, boolean, { listWidth: number; visible: number }]>([
    // window width, host width, visible now, panel open
    // a first measurement with four windows narrows the list; three fit at 375 after it
    [1920, 1485, 4, false, { listWidth: 312, visible: 3 }],
    [1920, 1485, 3, false, { listWidth: 375, visible: 3 }],
    [1280, 845, 3, false, { listWidth: 312, visible: 2 }],
    [1280, 845, 2, false, { listWidth: 375, visible: 2 }],
    [1280, 845, 1, true, { listWidth: 375, visible: 2 }],
    [1280, 460, 1, true, { listWidth: 312, visible: 1 }],
    [2400, 1965, 4, false, { listWidth: 375, visible: 4 }],
    [792, 420, 1, false, { listWidth: 312, visible: 1 }],
    [600, 228, 1, false, { listWidth: 312, visible: 1 }],
  ])(
    'at %i px (host %i, %i visible, panel %s)',
    (windowWidth, hostWidth, visible, panelOpen, expected) => {
      expect(layoutForWidth({ windowWidth, hostWidth, visible, panelOpen })).toEqual(expected);
    },
  );

  it('shows the active and the locked rooms first, one room in single layout', () => {
    const input = { open: ['a', 'b', 'c', 'd'], locked: ['c'], active: 'b', visible: 3 };
    expect(shownWindowIds({ ...input, layout: 'multi' })).toEqual(['b', 'c', 'a']);
    expect(shownWindowIds({ ...input, layout: 'single' })).toEqual(['b']);
  });
});

describe('windows in the store', { timeout: 30000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    await signedInSecretary(platform);
    resetChatStores();
    resetWindowPanels();
  }, 30000);

  async function openAll(ids: string[]) {
    for (const id of ids) await openWindow(id);
    await whenWindowsSettled();
  }

  it('with three open and two locked, a fourth room replaces the unlocked one', async () => {
    setMaxVisibleWindows(3);
    await openAll([room(1), room(2), room(3)]);
    expect(toggleWindowLock(room(1))).toBe(true);
    expect(toggleWindowLock(room(2))).toBe(true);
    // at most max - 1 locks
    expect(toggleWindowLock(room(3))).toBe(false);
    await openAll([room(4)]);
    expect(useWindowStore.getState().openWindows).toEqual([room(4), room(2), room(1)]);
    expect(useWindowStore.getState().lockedWindowIds).toEqual([room(1), room(2)]);
    expect(useWindowStore.getState().activeWindowId).toBe(room(4));
    expect(useWindowStore.getState().roomOpenStatusById[room(3)]).toBeUndefined();
  });

  it('narrowing from four to two closes the two least recently used unlocked windows', async () => {
    await openAll([room(1), room(2), room(3), room(4)]);
    toggleWindowLock(room(1));
    // room(2) was used last before room(4)
    await openWindow(room(2));
    const { visible } = layoutForWidth({
      windowWidth: 1280,
      hostWidth: 845,
      visible: 4,
      panelOpen: false,
    });
    setMaxVisibleWindows(visible);
    expect(useWindowStore.getState().openWindows.sort()).toEqual([room(1), room(2)].sort());
    expect(useWindowStore.getState().activeWindowId).toBe(room(2));
  });

  it('the right panel opens beside the other windows, which stay open with their locks', async () => {
    await openAll([room(1), room(2), room(3)]);
    toggleWindowLock(room(3));
    openRightPanel(room(2));
    const beside = {
      openWindows: [room(3), room(2), room(1)],
      layoutMode: 'multi',
      lockedWindowIds: [room(3)],
    };
    expect(useWindowStore.getState()).toMatchObject({ ...beside, activeWindowId: room(2) });
    expect(
      shownWindowIds({
        open: useWindowStore.getState().openWindows,
        locked: useWindowStore.getState().lockedWindowIds,
        active: useWindowStore.getState().activeWindowId,
        layout: useWindowStore.getState().layoutMode,
        visible: 3,
      }),
    ).toHaveLength(3);
    expect(useWindowPanelStore.getState().panelRoomId).toBe(room(2));
    closeRightPanel();
    expect(useWindowStore.getState()).toMatchObject({ ...beside, activeWindowId: room(2) });
    expect(useWindowPanelStore.getState().panelRoomId).toBeNull();
  });

  it('loads the messages, checks the service state and merges it into the room', async () => {
    await control(platform, 'chat/room', 'PATCH', {
      roomId: 'room-svc-done-02',
      fields: {
        serviceCheck: {
          channelActiveArray: [
            { channel: 'facebook', isAvailable: false },
            { channel: 'line', isAvailable: true },
          ],
          lastSession: { status: 'AgentStop', channel: 'facebook' },
        },
      },
    });
    await openAll(['room-svc-done-02', 'room-svc-history']);
    expect(useWindowStore.getState().roomOpenStatusById).toMatchObject({
      'room-svc-done-02': 'ready',
      'room-svc-history': 'ready',
    });
    expect(
      useRoomMessagesStore.getState().messagesByRoom['room-svc-history']?.map((m) => m.sequence),
    ).toEqual(Array.from({ length: 50 }, (_, i) => 71 + i));
    expect(useRoomMessagesStore.getState().messageHasOlderByRoom['room-svc-history']).toBe(true);
    expect(await requestsOf(platform, 'ServiceRoomCheck')).toHaveLength(2);
    const done = useRoomListStore.getState().roomSnapshotsById['room-svc-done-02']!;
    expect(readOnlyNoticeOf(done)).toBe('facebookExpired');
    expect(
      readOnlyNoticeOf(useRoomListStore.getState().roomSnapshotsById['room-svc-history']!),
    ).toBeNull();
    closeWindow('room-svc-done-02');
    expect(useWindowStore.getState().openWindows).toEqual(['room-svc-history']);
    expect(useWindowStore.getState().activeWindowId).toBe('room-svc-history');
  });

  it('keeps the messages of the open room and of the rooms closed last, and loads a released one again', async () => {
    setMaxVisibleWindows(1);
    const rooms = Array.from({ length: KEPT_CLOSED_ROOMS + 2 }, (_, i) => room(i + 1));
    await openAll(rooms);
    const held = () => Object.keys(useRoomMessagesStore.getState().messagesByRoom).sort();
    // the first room closed longest ago: its messages and loader states are gone
    expect(held()).toEqual(rooms.slice(1).sort());
    const state = useRoomMessagesStore.getState();
    expect(state.messageLoadStatusByRoom[room(1)]).toBeUndefined();
    expect(state.messageHasOlderByRoom[room(1)]).toBeUndefined();
    await openAll([room(1)]);
    expect(useRoomMessagesStore.getState().messagesByRoom[room(1)]?.length).toBeGreaterThan(0);
    expect(useRoomMessagesStore.getState().messageLoadStatusByRoom[room(1)]).toBe('success');
    expect(held()).toEqual([room(1), ...rooms.slice(2)].sort());
  });

  it('marks a room with unread messages read when it opens', async () => {
    await openAll([room(4)]);
    expect(await requestsOf(platform, 'ReadMessage')).toHaveLength(1);
    expect(useRoomListStore.getState().roomSnapshotsById[room(4)]?.unreadCount).toBe(0);
  });
});
