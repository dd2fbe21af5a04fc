// The task store: loads overtaken by a scope change, the pushes it reacts to, pins kept by the
// task job, and the other tenant's tasks hidden after a switch.
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { PushDispatcher } from '@/realtime/pushDispatcher';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { refreshSessionTasks } from '@/sync/taskJobServer';
import { useTenantStore } from '@/tenant/tenantStore';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { taskRepository } from './taskNamespace';
import { subscribeTaskPushes, type TaskPush } from './taskPushes';
import type { TaskRepository } from './taskRepository';
import { createTaskStore } from './taskStore';
import type { TaskRecord } from './taskTypes';
import { OWNER_DB, signedInOwnerWithTasks } from './testSupport';

const envelope = (fields: Partial<SocketEnvelope>): SocketEnvelope => ({
  name: 'Lumo.Message',
  code: 'Message',
  event: 'Create',
  content: {},
  ...fields,
});

describe('what a push means', () => {
  const transfer = { roomId: 'task-room-1', memberId: 'emp-b', ownerId: 'emp-a' };
  it.each<[string, SocketEnvelope, unknown]>([
    [
      'a push flagged isOff',
      envelope({ isOff: true, content: { message: { roomId: 'r' } } }),
      null,
    ],
    [
      'a transfer event message',
      envelope({
        content: {
          message: {
            type: 'Event',
            roomId: 'task-room-1',
            content: { eventName: 'RoomOwnerTransfer', ...transfer },
          },
        },
      }),
      { kind: 'ownerTransfer', roomId: 'task-room-1', memberId: 'emp-b', previousOwnerId: 'emp-a' },
    ],
    [
      'a transfer notice',
      envelope({
        name: 'Lumo.Notice',
        code: 'RoomMember',
        event: 'OwnerTransfer',
        content: transfer,
      }),
      { kind: 'ownerTransfer', roomId: 'task-room-1', memberId: 'emp-b', previousOwnerId: 'emp-a' },
    ],
    [
      'a new image message with its unread counts',
      envelope({
        content: {
          message: {
            roomId: 'task-room-1',
            type: 'Image',
            content: { url: 'x' },
            sendTime: 1_700_000_000,
          },
          unread: { roomUnreadCount: 4, businessUnreadCount: 9 },
        },
      }),
      {
        kind: 'message',
        roomId: 'task-room-1',
        preview: '[圖片]',
        sendTime: 1_700_000_000_000,
        roomUnreadCount: 4,
        businessUnreadCount: 9,
      },
    ],
    [
      'another notice naming a room deep inside',
      envelope({
        name: 'Lumo.Notice',
        code: 'Business',
        event: 'Update',
        content: { data: { mainRoomId: 'room-c' } },
      }),
      { kind: 'resync', ids: ['room-c'] },
    ],
    [
      'a notice naming nothing',
      envelope({ name: 'Lumo.Notice', code: 'X', event: 'Y', content: { n: 1 } }),
      null,
    ],
  ])('%s', async (_name, input, expected) => {
    const pushes = new PushDispatcher();
    const seen: TaskPush[] = [];
    subscribeTaskPushes(pushes, (push) => seen.push(push));
    await pushes.dispatch(input);
    if (expected === null) expect(seen).toEqual([]);
    else expect(seen).toMatchObject([expected as object]);
  });
});

describe('loads', () => {
  it('drops a load that a scope change overtook', async () => {
    let answer: (tasks: TaskRecord[]) => void = () => undefined;
    const facade = {
      listTasks: () => new Promise<TaskRecord[]>((resolve) => (answer = resolve)),
    } as unknown as TaskRepository;
    const store = createTaskStore({
      facade: () => facade,
      refresh: () => Promise.resolve(),
      subscribe: () => () => undefined,
      now: () => 1,
    });
    const first = store.getState().loadTasks();
    expect(store.getState().loadTasks()).toBe(first);
    store.getState().resetForScopeChange();
    answer([{ id: 'late' } as TaskRecord]);
    await first;
    expect(store.getState()).toMatchObject({ tasks: [], status: 'idle' });
  });

  /** A store whose list reads wait until the test answers them, in the order they were made. */
  function heldReads(facade: Partial<TaskRepository> = {}) {
    const reads: Array<(tasks: TaskRecord[]) => void> = [];
    const store = createTaskStore({
      facade: () =>
        ({
          listTasks: () => new Promise<TaskRecord[]>((resolve) => reads.push(resolve)),
          ...facade,
        }) as unknown as TaskRepository,
      refresh: () => Promise.resolve(),
      subscribe: () => () => undefined,
      now: () => 1,
    });
    const answer = async (tasks: TaskRecord[]) => {
      for (let turn = 0; turn < 50 && reads.length === 0; turn += 1) await Promise.resolve();
      const read = reads.shift();
      if (!read) throw new Error('no list read is waiting');
      read(tasks);
    };
    return { store, answer, reads };
  }
  const task = (id: string, status: string, lastMessage = '') =>
    ({ id, status, lastMessage, members: [] }) as unknown as TaskRecord;

  it('keeps a completion and an archive made while a read ran', async () => {
    const { store, answer } = heldReads({
      completeTask: async (id: string) => task(id, 'completed'),
      deleteTask: async () => undefined,
    });
    const first = store.getState().loadTasks();
    await answer([task('a', 'in_progress'), task('b', 'completed')]);
    await first;
    const stale = store.getState().loadTasks();
    await store.getState().toggleComplete('a');
    await store.getState().deleteTask('b');
    // the read began before both writes and answers what the database held then
    await answer([task('a', 'in_progress'), task('b', 'completed')]);
    await stale;
    expect(store.getState().tasks.map((t) => [t.id, t.status])).toEqual([['a', 'completed']]);
  });

  it('reads once more for a load asked for while one ran, and the later read wins', async () => {
    const { store, answer, reads } = heldReads();
    const first = store.getState().loadTasks();
    // a preview written after the first read began, then announced by a second load
    const second = store.getState().loadTasks();
    await answer([task('a', 'in_progress', 'old preview')]);
    await answer([task('a', 'in_progress', 'new preview')]);
    await Promise.all([first, second]);
    expect(store.getState().tasks[0]?.lastMessage).toBe('new preview');
    expect(reads).toHaveLength(0);
    // the load has ended: the next one reads on its own
    const third = store.getState().loadTasks();
    expect(third).not.toBe(first);
    await answer([task('a', 'in_progress', 'third')]);
    await third;
    expect(store.getState().tasks[0]?.lastMessage).toBe('third');
  });
});

describe('against the platform', { timeout: 30000 }, () => {
  const devPlatform = withDevPlatform();
  let platform: DevPlatform;
  let shell: FakeShell;
  const rows = (sql: string) => shell.database!.raw(sql, [], OWNER_DB);

  beforeEach(async () => {
    platform = devPlatform();
    shell = await signedInOwnerWithTasks(platform);
  }, 30000);

  function liveStore() {
    const pushes = new PushDispatcher();
    const store = createTaskStore({
      facade: taskRepository,
      refresh: () => refreshSessionTasks(),
      subscribe: (handler) => subscribeTaskPushes(pushes, handler),
      now: Date.now,
    });
    return { store, push: (e: SocketEnvelope) => void pushes.dispatch(e) };
  }

  const until = async (check: () => boolean) => {
    for (let i = 0; i < 100 && !check(); i += 1) await new Promise((r) => setTimeout(r, 20));
    expect(check()).toBe(true);
  };

  it('counts a pushed message on the card and publishes the local total, not the push’s', async () => {
    const { store, push } = liveStore();
    await store.getState().loadTasks();
    store.getState().startRealtimeSync();
    const badges: number[] = [];
    const onUnread = (e: Event) =>
      badges.push((e as CustomEvent<{ unreadCount: number }>).detail.unreadCount);
    window.addEventListener('lumo:sidebar-unread-updated', onUnread);
    push(
      envelope({
        content: {
          message: {
            roomId: 'task-room-1001',
            type: 'Text',
            content: { text: '新消息' },
            sendTime: Date.now(),
          },
          unread: { roomUnreadCount: 3, businessUnreadCount: 99 },
        },
      }),
    );
    await until(() => badges.length > 0);
    window.removeEventListener('lumo:sidebar-unread-updated', onUnread);
    expect(store.getState().tasks.find((t) => t.id === 'task-room-1001')).toMatchObject({
      unreadCount: 3,
      lastMessage: '新消息',
    });
    // 3 here and 1 on the nameless customer's task; the archived task's unread is not counted
    expect(badges).toEqual([4]);
    expect(rows("SELECT unread_count FROM tasks WHERE id = 'task-room-1001'")).toEqual([
      { unread_count: 3 },
    ]);
  });

  it('gives an archived task no unread from a push', async () => {
    const { store, push } = liveStore();
    await store.getState().loadTasks();
    store.getState().startRealtimeSync();
    push(
      envelope({
        content: {
          message: {
            roomId: 'task-room-1004',
            type: 'Text',
            content: { text: '晚到' },
            sendTime: Date.now(),
          },
          unread: { roomUnreadCount: 5 },
        },
      }),
    );
    await store.getState().whenPushesApplied();
    expect(rows("SELECT unread_count FROM tasks WHERE id = 'task-room-1004'")).toEqual([
      { unread_count: 0 },
    ]);
    // the quotation's 2 and the nameless customer's 1
    expect(await taskRepository().unreadTotal()).toBe(3);
  });

  it('moves the owner on a transfer notice, in the store and the rows', async () => {
    const { store, push } = liveStore();
    await store.getState().loadTasks();
    store.getState().startRealtimeSync();
    push(
      envelope({
        name: 'Lumo.Notice',
        code: 'RoomMember',
        event: 'OwnerTransfer',
        content: {
          roomId: 'task-room-1001',
          memberId: 'emp-demo-agent',
          ownerId: 'emp-demo-owner',
        },
      }),
    );
    await until(
      () =>
        rows("SELECT owner_id FROM tasks WHERE id = 'task-room-1001'")[0]?.owner_id ===
        'emp-demo-agent',
    );
    expect(store.getState().tasks.find((t) => t.id === 'task-room-1001')?.ownerId).toBe(
      'emp-demo-agent',
    );
    expect(
      rows(
        "SELECT member_id, role FROM task_members WHERE task_id = 'task-room-1001' ORDER BY member_id",
      ),
    ).toEqual([
      { member_id: 'emp-demo-agent', role: 'owner' },
      { member_id: 'emp-demo-owner', role: 'member' },
    ]);
  });

  it('records a notice when a named task changed on the server', async () => {
    const { store, push } = liveStore();
    await store.getState().loadTasks();
    store.getState().startRealtimeSync();
    await control(platform, 'tasks/owner-transfer', 'POST', {
      roomId: 'task-room-1005',
      memberId: 'emp-demo-agent',
      form: 'notice',
    });
    push(
      envelope({
        name: 'Lumo.Notice',
        code: 'Business',
        event: 'Update',
        content: { businessId: 'BIZ-1005', id: 'task-room-1005' },
      }),
    );
    await until(() => Boolean(store.getState().remoteSyncNotices['task-room-1005']));
    expect(store.getState().remoteSyncNotices['task-room-1005']?.kind).toBe('updated');
  });

  it('reads the members of the shown task only, and keeps them through a reload', async () => {
    const { store } = liveStore();
    await store.getState().loadTasks();
    const membersOf = (id: string) =>
      store
        .getState()
        .tasks.find((t) => t.id === id)
        ?.members.map((m) => m.id) ?? [];
    expect(store.getState().tasks.flatMap((t) => t.members)).toEqual([]);
    store.getState().showMembersOf('task-room-1001');
    await until(() => membersOf('task-room-1001').length > 0);
    store.getState().showMembersOf('task-room-1002');
    await until(() => membersOf('task-room-1002').length > 0);
    await store.getState().loadTasks();
    expect(membersOf('task-room-1002').sort()).toEqual(
      rows(
        "SELECT member_id FROM task_members WHERE task_id = 'task-room-1002' ORDER BY member_id",
      ).map((r) => r.member_id),
    );
    // the task shown before keeps the members read of it
    expect(membersOf('task-room-1001').length).toBeGreaterThan(0);
    const others = store
      .getState()
      .tasks.filter((t) => t.id !== 'task-room-1001' && t.id !== 'task-room-1002');
    expect(others.length).toBeGreaterThan(0);
    expect(others.flatMap((t) => t.members)).toEqual([]);
  });

  it('keeps a local pin through the task job', async () => {
    const { store } = liveStore();
    await store.getState().loadTasks();
    await store.getState().togglePin('task-room-1002');
    await refreshSessionTasks({ forceFullSync: true });
    expect(rows("SELECT is_pinned FROM tasks WHERE id = 'task-room-1002'")).toEqual([
      { is_pinned: 1 },
    ]);
  });

  it('hides the tasks of the tenant it left', async () => {
    expect((await taskRepository().listTasks()).length).toBeGreaterThan(0);
    useTenantStore.getState().setCurrentTenantId('tenant-partner');
    expect(await taskRepository().listTasks()).toEqual([]);
    expect(await taskRepository().unreadTotal()).toBe(0);
  });
});
