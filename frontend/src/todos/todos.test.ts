// Memos: reminder presets and states, notices, and the facade against the dev platform.
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { getDbClient } from '@/db/dbLayer';
import { PushDispatcher } from '@/realtime/pushDispatcher';
import { subscribeMemoPushes } from './memoPushes';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { refreshTodos } from '@/sync/memoJobs';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { signedInOwnerWithTasks, OWNER_DB } from '@/tasks/testSupport';
import { applyPreset, presetOf, reminderState } from './reminderRules';
import { TodoReopenRefused } from './todoRepository';
import { clampLimit } from './todoSearch';
import { resetTodoRepositoryForTests, todoRepository } from './todoNamespace';
import { createTodoStore } from './todoStore';

const HOUR = 3_600_000;
const NOW = Date.UTC(2026, 5, 1, 8, 0, 0);

describe('reminders', () => {
  it('adds a preset to the later of now and the current reminder', () => {
    expect(applyPreset('1h', NOW + 3 * HOUR, NOW)).toBe(NOW + 4 * HOUR);
    expect(applyPreset('1h', NOW - 3 * HOUR, NOW)).toBe(NOW + HOUR);
    expect(applyPreset('1M', undefined, NOW)).toBe(NOW + 30 * 24 * HOUR);
  });

  it.each([
    [NOW + HOUR + 4 * 60_000, '1h'],
    [NOW + HOUR + 6 * 60_000, 'custom'],
    [NOW + 10 * 60_000, '10m'],
    [undefined, 'none'],
  ])('reads %s as %s', (value, preset) => {
    expect(presetOf(value, NOW)).toBe(preset);
  });

  it('is overdue only while open', () => {
    expect(reminderState({ reminderTime: NOW - 1, status: 'pending' }, NOW)).toBe('overdue');
    expect(reminderState({ reminderTime: NOW - 1, status: 'completed' }, NOW)).toBe('upcoming');
    expect(reminderState({ status: 'pending' }, NOW)).toBe('none');
  });

  it('clamps search limits to 1..100', () => {
    expect([clampLimit(500), clampLimit(0), clampLimit(undefined)]).toEqual([100, 1, 20]);
  });
});

describe('against the platform', { timeout: 30000 }, () => {
  const devPlatform = withDevPlatform();
  let platform: DevPlatform;
  let shell: FakeShell;
  const rows = (sql: string) => shell.database!.raw(sql, [], OWNER_DB);

  beforeEach(async () => {
    platform = devPlatform();
    resetTodoRepositoryForTests();
    shell = await signedInOwnerWithTasks(platform);
    await control(platform, 'memo/reseed', 'POST', {});
    await refreshTodos(await getDbClient(), { forceFullSync: true });
  }, 30000);

  const notice = (event: string, content: Record<string, unknown>): SocketEnvelope => ({
    name: 'Lumo.Notice',
    code: 'ToDo',
    event,
    content,
  });
  const failingRead = () => Promise.reject(new Error('gone'));
  const memoListener = () => {
    const pushes = new PushDispatcher();
    subscribeMemoPushes(pushes, {
      db: () => getDbClient(),
      getTodo: failingRead,
      announce: () => undefined,
    });
    return (envelope: SocketEnvelope) => pushes.dispatch(envelope);
  };

  it('stores a Complete the server cannot return as completed from the notice alone', async () => {
    const listener = memoListener();
    await listener(notice('Complete', { data: { id: 'memo-none' } }));
    expect(rows("SELECT title, status FROM todos WHERE id = 'memo-none'")).toEqual([
      { title: '整理本週報表', status: 'Done' },
    ]);
  });

  it('keeps a memo deleted when a late Update arrives', async () => {
    const listener = memoListener();
    await listener(notice('Delete', { id: 'memo-upcoming' }));
    await listener(notice('Update', { id: 'memo-upcoming', title: '晚到的修改' }));
    expect(
      rows("SELECT delete_time IS NOT NULL AS deleted FROM todos WHERE id = 'memo-upcoming'"),
    ).toEqual([{ deleted: 1 }]);
    expect((await todoRepository().listTodos()).map((t) => t.id)).not.toContain('memo-upcoming');
  });

  it('creates a memo on the server with its reminder and stores it first in the store', async () => {
    const store = createTodoStore(todoRepository);
    await store.getState().loadTodos();
    const remind = Date.now() + HOUR;
    const todo = await store.getState().createTodo({
      content: '新備忘',
      reminderTime: remind,
      relatedChatRoomId: 'room-svc-active-01',
    });
    const [request] = await requestsOf(platform, 'CreateTodo');
    expect(request?.variables?.request).toEqual({
      title: '新備忘',
      remindTime: remind,
      roomId: 'room-svc-active-01',
    });
    expect(store.getState().todos[0]?.id).toBe(todo.id);
    expect(rows(`SELECT title, status, room_id FROM todos WHERE id = '${todo.id}'`)).toEqual([
      { title: '新備忘', status: 'Progress', room_id: 'room-svc-active-01' },
    ]);
  });

  it.each([
    [true, 'pending'],
    [false, 'completed'],
  ])(
    'reopens a done memo only when the server does (reopening server: %s)',
    async (reopens, expected) => {
      await control(platform, 'memo/switches', 'POST', { reopenOnUpdate: reopens });
      const store = createTodoStore(todoRepository);
      await store.getState().loadTodos();
      const attempt = store.getState().toggleStatus('memo-done');
      if (reopens) await attempt;
      else await expect(attempt).rejects.toBeInstanceOf(TodoReopenRefused);
      expect(store.getState().todos.find((t) => t.id === 'memo-done')?.status).toBe(expected);
      expect(rows("SELECT status FROM todos WHERE id = 'memo-done'")).toEqual([
        { status: expected === 'completed' ? 'Done' : 'Progress' },
      ]);
      expect(await requestsOf(platform, 'GetTodo')).toHaveLength(1);
    },
  );

  it('searches memo text literally and throws the missing action by name', async () => {
    expect((await todoRepository().searchTodos('100%')).map((t) => t.id)).toEqual(['memo-percent']);
    expect(await todoRepository().searchTodos('0%確')).toEqual([]);
    const store = createTodoStore(() => ({ listTodos: () => Promise.resolve([]) }));
    await expect(store.getState().deleteTodo('x')).rejects.toThrow(
      'TodoRepository.deleteTodo 未實作',
    );
  });
});
