// The room lists: the merge rules, and the lists against the in-process dev platform signed in as
// the demo secretary.
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { useTenantStore } from '@/tenant/tenantStore';
import { loadRooms, refreshFromServer, refreshProcessingFromServer } from './roomList/roomLoading';
import { loadMoreProcessingRooms } from './roomList/roomPaging';
import { whenChatIdle } from './roomList/chatBackground';
import { resetChatStores } from './roomList/scopeReset';
import {
  applyServiceChange,
  applyServiceChanges,
  upsertRoomSnapshot,
  upsertRoomSnapshots,
} from './roomList/roomUpdates';
import { roomBucket, type ChatRoom } from './chatTypes';
import { mergeRoom, splitProcessingAndDone } from './roomMerge';
import { SECRETARY_DB, signedInSecretary } from './testSupport';
import { installChat, resetChatInstallForTests } from './chatStartup';
import { switchTenantFromUi } from '@/tenant/tenantSwitch';
import type { FakeShell } from '@/test/fakeShell';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { orderedTabRooms, type ListContext } from './roomListRules';
import { ownIds } from './chatScope';
import {
  currentProcessingSnapshot,
  currentTotal,
  familyScopeKey,
  pagingOf,
  pagingWith,
  processingScopeKey,
  useRoomListStore,
  type RoomFamily,
} from './stores/roomListStore';

const room = (overrides: Partial<ChatRoom> = {}): ChatRoom => ({
  id: 'r',
  roomType: 'SERVICES',
  status: 'serving',
  ...overrides,
});

describe('merging a snapshot into the store copy', () => {
  const agentActive = room({
    sessionStatus: 'AgentActive',
    sessionId: 's1',
    agentId: 'e1',
    agentName: 'Ann',
    serviceStartedAt: 100,
  });
  it.each<[string, ChatRoom, ChatRoom, Partial<ChatRoom>, { open?: boolean }?]>([
    [
      'a placeholder preview keeps the real one',
      room({ lastMessage: 'real', updateTime: 't1' }),
      room({ lastMessage: JSON.stringify({ content: '系統消息' }), updateTime: 't2' }),
      { lastMessage: 'real', updateTime: 't1' },
    ],
    [
      'a real preview replaces the old one',
      room({ lastMessage: 'old' }),
      room({ lastMessage: 'new' }),
      { lastMessage: 'new' },
    ],
    [
      'an older copy keeps the newer last message, its unread and change time',
      room({
        lastMessage: 'pushed',
        time: '2026-12-18T03:00:02.000Z',
        updateTime: '2026-12-18T03:00:02.000Z',
        messageSource: 'customer',
        unreadCount: 2,
        isRead: false,
      }),
      room({
        lastMessage: 'snapshot',
        time: '2026-12-18T03:00:01.000Z',
        updateTime: '2026-12-18T03:00:01.000Z',
        messageSource: 'me',
        unreadCount: 1,
        name: 'renamed',
      }),
      {
        lastMessage: 'pushed',
        time: '2026-12-18T03:00:02.000Z',
        updateTime: '2026-12-18T03:00:02.000Z',
        messageSource: 'customer',
        unreadCount: 2,
        isRead: false,
        name: 'renamed',
      },
    ],
    [
      'an older last message in a copy changed later keeps the message, takes the change time',
      room({ lastMessage: 'pushed', time: '2026-12-18T03:00:02.000Z' }),
      room({
        lastMessage: 'snapshot',
        time: '2026-12-18T03:00:01.000Z',
        updateTime: '2026-12-18T03:00:05.000Z',
      }),
      {
        lastMessage: 'pushed',
        time: '2026-12-18T03:00:02.000Z',
        updateTime: '2026-12-18T03:00:05.000Z',
      },
    ],
    [
      'a newer last message replaces the store one',
      room({ lastMessage: 'old', time: '2026-12-18T03:00:01.000Z', unreadCount: 1 }),
      room({ lastMessage: 'new', time: '2026-12-18T03:00:02.000Z', unreadCount: 3 }),
      { lastMessage: 'new', time: '2026-12-18T03:00:02.000Z', unreadCount: 3 },
    ],
    [
      'a copy without a time replaces the last message',
      room({ lastMessage: 'old', time: '2026-12-18T03:00:01.000Z' }),
      room({ lastMessage: 'new' }),
      { lastMessage: 'new', time: '2026-12-18T03:00:01.000Z' },
    ],
    [
      'favourite from the incoming copy, pin from the store',
      room({ isFavorite: true, isPinned: true }),
      room({ isFavorite: false, isPinned: false }),
      { isFavorite: false, isPinned: true },
    ],
    [
      'an empty member list never replaces members',
      room({ members: [{ memberId: 'm' }] }),
      room({ members: [] }),
      { members: [{ memberId: 'm' }] },
    ],
    [
      'members with sequences are kept',
      room({ members: [{ memberId: 'm', lastReadSequence: 3 }] }),
      room({ members: [{ memberId: 'm' }, { memberId: 'n' }] }),
      { members: [{ memberId: 'm', lastReadSequence: 3 }] },
    ],
    [
      'an open room keeps its read state',
      room({ unreadCount: 0, isRead: true }),
      room({ unreadCount: 5, isRead: false }),
      { unreadCount: 0, isRead: true },
      { open: true },
    ],
    [
      'a closed room takes the new count',
      room({ unreadCount: 0 }),
      room({ unreadCount: 5 }),
      { unreadCount: 5 },
    ],
    [
      'robot state does not undo a claim',
      agentActive,
      room({ sessionStatus: 'RobotActive' }),
      { sessionStatus: 'AgentActive', agentId: 'e1' },
    ],
    [
      'a stop of the same session wins, agent filled',
      agentActive,
      room({ sessionStatus: 'AgentStop', sessionId: 's1' }),
      { sessionStatus: 'AgentStop', agentId: 'e1' },
    ],
    [
      'a stop of an older session loses',
      agentActive,
      room({ sessionStatus: 'AgentStop', sessionId: 's0', serviceStartedAt: 50 }),
      { sessionStatus: 'AgentActive', sessionId: 's1' },
    ],
    [
      'a stop of a newer session wins',
      agentActive,
      room({ sessionStatus: 'AgentStop', sessionId: 's2', serviceStartedAt: 200 }),
      { sessionStatus: 'AgentStop', sessionId: 's2' },
    ],
  ])('%s', (_label, existing, incoming, expected, options) => {
    expect(mergeRoom(existing, incoming, options)).toMatchObject(expected);
  });

  it('moves a session both lists return to the processed list', () => {
    const split = splitProcessingAndDone(
      [
        room({ id: 'a', sessionStatus: 'AgentActive', sessionId: 's' }),
        room({ id: 'b', sessionStatus: 'AgentActive', sessionId: 'x' }),
      ],
      [
        room({ id: 'a', sessionStatus: 'AgentStop', sessionId: 's' }),
        room({ id: 'b', sessionStatus: 'AgentStop', sessionId: 'y', serviceStartedAt: 0 }),
      ],
    );
    expect(split.active.map((r) => r.id)).toEqual(['b']);
    expect(split.done.map((r) => r.id)).toEqual(['a']);
    expect(split.movedToDone).toBe(1);
  });
});

/** Known totals of the scopes listed now, as a server refresh leaves them. */
function setTotals(totals: Partial<Record<Exclude<RoomFamily, 'lineGroup'>, number>>): void {
  const state = useRoomListStore.getState();
  const pKey = state.processingScopeKey ?? processingScopeKey('all');
  let paging = state.paging;
  for (const [family, total] of Object.entries(totals) as Array<[RoomFamily, number]>) {
    const key = family === 'processing' ? pKey : familyScopeKey(family as 'robot' | 'done');
    paging = pagingWith(paging, family, key, { total });
  }
  useRoomListStore.setState({ paging, processingScopeKey: pKey });
}

const totals = () => {
  const state = useRoomListStore.getState();
  return {
    processing: currentTotal(state, 'processing'),
    robot: currentTotal(state, 'robot'),
    done: currentTotal(state, 'done'),
  };
};

describe('counts between refreshes', () => {
  beforeEach(() => resetChatStores());
  it('never go below zero however many transitions arrive', () => {
    setTotals({ robot: 0, done: 0 });
    upsertRoomSnapshot(room({ id: 'x', sessionStatus: 'RobotActive' }));
    upsertRoomSnapshot(room({ id: 'x', sessionStatus: 'AgentStop' }));
    upsertRoomSnapshot(room({ id: 'x', sessionStatus: 'RobotActive' }));
    upsertRoomSnapshot(room({ id: 'x', sessionStatus: 'AgentStop' }));
    setTotals({ done: 0 });
    upsertRoomSnapshot(room({ id: 'x', sessionStatus: 'RobotActive' }));
    upsertRoomSnapshot(room({ id: 'x', sessionStatus: 'RobotActive', status: 'Delete' }));
    expect(totals()).toMatchObject({ done: 0, robot: 0 });
    expect(useRoomListStore.getState().rooms).toEqual([]);
  });
});

describe('changes that arrive together', () => {
  beforeEach(() => resetChatStores());
  const lists = () => {
    const state = useRoomListStore.getState();
    const ids = (rooms: ChatRoom[]) => rooms.map((r) => r.id);
    return {
      rooms: ids(state.rooms),
      robotRooms: ids(state.robotRooms),
      lineGroupRooms: ids(state.lineGroupRooms),
      snapshots: state.roomSnapshotsById,
      totals: totals(),
    };
  };
  const start = () => {
    resetChatStores();
    setTotals({ robot: 1, done: 1, processing: 2 });
    upsertRoomSnapshot(room({ id: 'a', sessionStatus: 'AgentActive', updateTime: '1' }));
    upsertRoomSnapshot(room({ id: 'b', sessionStatus: 'RobotActive', updateTime: '2' }));
    upsertRoomSnapshot(room({ id: 'c', sessionStatus: 'AgentStop', updateTime: '3' }));
    upsertRoomSnapshot(room({ id: 'g', roomType: 'LINE_GROUP', updateTime: '4' }));
  };
  // each room passes through more than one list, some more than once
  const changes: Array<{ roomId: string; patch: Partial<ChatRoom> }> = [
    { roomId: 'a', patch: { sessionStatus: 'RobotActive' } },
    { roomId: 'b', patch: { sessionStatus: 'DistributeActive', agentId: undefined } },
    { roomId: 'a', patch: { sessionStatus: 'AgentStop' } },
    { roomId: 'c', patch: { sessionStatus: 'AgentActive', agentId: 'e1' } },
    { roomId: 'missing', patch: { sessionStatus: 'AgentActive' } },
    { roomId: 'a', patch: { sessionStatus: 'DistributeActive', status: 'Delete' } },
    { roomId: 'g', patch: { name: '群' } },
  ];

  it('leaves the lists and counts as the same changes one at a time, in one update', () => {
    start();
    changes.forEach(({ roomId, patch }) => applyServiceChange(roomId, patch));
    const oneByOne = lists();
    start();
    let updates = 0;
    const stop = useRoomListStore.subscribe(() => (updates += 1));
    const placed = applyServiceChanges(changes);
    stop();
    expect(lists()).toEqual(oneByOne);
    expect(updates).toBe(1);
    expect(placed.map((r) => r && [r.id, r.sessionStatus])).toEqual([
      ['a', 'RobotActive'],
      ['b', 'DistributeActive'],
      ['a', 'AgentStop'],
      ['c', 'AgentActive'],
      null,
      ['a', 'DistributeActive'],
      ['g', undefined],
    ]);
  });

  it('merges snapshots as the same snapshots one at a time', () => {
    const snapshots = [
      room({ id: 'a', sessionStatus: 'RobotActive', updateTime: '5' }),
      room({ id: 'n', sessionStatus: 'DistributeActive', updateTime: '6' }),
      room({ id: 'a', sessionStatus: 'AgentStop', updateTime: '7', lastMessage: 'bye' }),
      room({ id: 'b', sessionStatus: 'AgentActive', agentId: 'e2', updateTime: '8' }),
    ];
    start();
    snapshots.forEach((snapshot) => upsertRoomSnapshot(snapshot));
    const oneByOne = lists();
    start();
    upsertRoomSnapshots(snapshots);
    expect(lists()).toEqual(oneByOne);
  });
});

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;

describe('lists from the server', { timeout: 30000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    shell = await signedInSecretary(platform);
  }, 30000);

  it('shows the shared session under processed only, one fewer in service', async () => {
    await refreshFromServer();
    const state = useRoomListStore.getState();
    const both = state.rooms.find((r) => r.id === 'room-svc-both');
    expect(both?.sessionStatus).toBe('AgentStop');
    expect(currentProcessingSnapshot(state)?.roomIds).not.toContain('room-svc-both');
    expect(currentTotal(state, 'processing')).toBe(19);
    expect(state.status).toBe('success');
    // the team room's members name the owner, whose rooms the tags then name
    await whenChatIdle();
    expect(useRoomListStore.getState().employeeNames['emp-demo-owner']).toBe('示範擁有者');
  });

  it('pages the in-service rooms from the cursor its scope remembers, until the server has no more', async () => {
    await refreshFromServer();
    const key = useRoomListStore.getState().processingScopeKey!;
    const first = pagingOf(useRoomListStore.getState(), 'processing', key)!;
    expect(first).toMatchObject({ hasMore: true, total: 19 });
    const firstIds = currentProcessingSnapshot(useRoomListStore.getState())!.roomIds;
    await control(platform, 'requests', 'DELETE');
    await loadMoreProcessingRooms();
    const asked = await requestsOf(platform, 'WeightSyncRoomList');
    const weights = asked.map((entry) => (entry.variables?.request as { weight?: number }).weight);
    expect(weights).toEqual([first.cursor]);
    const second = pagingOf(useRoomListStore.getState(), 'processing', key)!;
    expect(second.hasMore).toBe(false);
    expect(second.cursor).toBeGreaterThan(first.cursor);
    const ids = currentProcessingSnapshot(useRoomListStore.getState())!.roomIds;
    expect(ids.length).toBeGreaterThan(firstIds.length);
    expect(ids).toEqual(expect.arrayContaining(firstIds));
    // the scope has no more: no further request
    await loadMoreProcessingRooms();
    expect(await requestsOf(platform, 'WeightSyncRoomList')).toHaveLength(1);
  });

  it('drops the answer of a superseded in-service refresh', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      operationName: 'WeightSyncRoomList',
      delayMs: 400,
      times: 1,
    });
    const slow = refreshProcessingFromServer({ scope: 'all' });
    // the slow answer is on its way before the second refresh starts
    await until(async () => (await requestsOf(platform, 'WeightSyncRoomList')).length > 0);
    await refreshProcessingFromServer({ scope: 'mine', memberId: 'emp-demo-agent' });
    await slow;
    const snapshot = currentProcessingSnapshot(useRoomListStore.getState());
    expect(snapshot?.scope).toBe('mine');
    expect(useRoomListStore.getState().processingScopeKey).toMatch(/:mine:emp-demo-agent$/);
  });

  it('asks for "mine" only once the member id is known', async () => {
    const context = useTenantStore.getState().context!;
    const info = context.currentTenantInfo!;
    useTenantStore.setState({
      context: {
        ...context,
        currentEmployee: null,
        currentTenantInfo: { ...info, employeeInfo: null },
      },
    });
    await refreshProcessingFromServer({ scope: 'mine' });
    expect(await requestsOf(platform, 'WeightSyncRoomList')).toEqual([]);
    useTenantStore.setState({ context });
    await refreshProcessingFromServer({ scope: 'mine' });
    const [request] = await requestsOf(platform, 'WeightSyncRoomList');
    expect((request?.variables?.request as { memberId?: string }).memberId).toBe(
      context.currentEmployee?.id ?? info.employeeInfo?.id,
    );
  });

  it('moves a room by the in-service order when a Create is pushed to it, stored with its tenant', async () => {
    const client = testSocketClient(platform);
    useSocketClientForTests(client);
    await loadRooms();
    await whenChatIdle();
    await startSocketSession();
    await until(() => client.getConnectionState() === 'connected');
    await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
    const context = (): ListContext => ({
      tenantId: 'tenant-demo',
      serviceNumberId: 'sn-demo-boss',
      role: 'secretary',
      scope: 'all',
      snapshot: null,
      ownIds: ownIds(),
    });
    const order = () =>
      orderedTabRooms('processing', useRoomListStore.getState(), context()).map((r) => r.id);
    const target = 'room-svc-active-02';
    const before = order().indexOf(target);
    const sendTime = Date.now();
    await control(platform, 'socket/push', 'POST', {
      accountId: 'acc-demo-agent',
      payload: {
        name: 'Lumo.Message',
        code: 'Message',
        event: 'Create',
        tenantId: 'tenant-demo',
        content: {
          message: {
            id: 'pushed-1',
            roomId: target,
            type: 'Text',
            sourceType: 'Customer',
            sendTime,
            content: { text: '新訊息' },
          },
          unread: { roomUnreadCount: 1 },
        },
      },
    });
    await until(() => useRoomListStore.getState().roomSnapshotsById[target]?.unreadCount === 1);
    const room = useRoomListStore.getState().roomSnapshotsById[target]!;
    expect(JSON.parse(room.lastMessage!)).toEqual({ text: '新訊息' });
    expect(room.updateTime).toBe(new Date(sendTime).toISOString());
    expect(
      shell.database!.raw(
        "SELECT tenant_id, content FROM messages WHERE id = 'pushed-1'",
        [],
        SECRETARY_DB,
      ),
    ).toEqual([{ tenant_id: 'tenant-demo', content: JSON.stringify({ text: '新訊息' }) }]);
    const after = order().indexOf(target);
    expect(before).toBeGreaterThan(0);
    expect(after).toBeLessThan(before);
    await until(async () => (await socketLog(platform, 'ack')).length > 0);
    expect((await socketLog(platform, 'ack'))[0]?.ack).toEqual({
      name: 'Lumo.Message',
      ack: true,
      action: 'received',
    });
    client.disconnect();
  });

  it('reinitialises once for a tenant switch, suppressed while the switch runs', async () => {
    shell = await signedInSecretary(platform, '912345678');
    resetChatInstallForTests();
    installChat();
    await loadRooms();
    await whenChatIdle();
    const flags: boolean[] = [];
    const stop = useRoomListStore.subscribe((state, previous) => {
      if (
        state.tenantSwitchReinitializeSuppressed !== previous.tenantSwitchReinitializeSuppressed
      ) {
        flags.push(state.tenantSwitchReinitializeSuppressed);
      }
    });
    expect(await switchTenantFromUi('tenant-partner')).toBe(true);
    await until(() =>
      Boolean(useRoomListStore.getState().processingScopeKey?.includes('tenant-partner')),
    );
    await whenChatIdle();
    stop();
    expect(flags).toEqual([true, false]);
    // the local lists keep the account's rooms of every tenant; none counts under the new one
    const partner = { tenantId: 'tenant-partner', serviceNumberId: 'sn-partner-boss' };
    expect(
      useRoomListStore.getState().rooms.filter((r) => roomBucket(r, partner) !== 'none'),
    ).toEqual([]);
    expect(useRoomListStore.getState().processingScopeKey).toBe(
      'processing:tenant-partner:sn-partner-boss:all:all',
    );
  });
});
