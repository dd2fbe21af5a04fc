// The search store: short keywords, counts, the newest search winning, and the history.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import type { TaskRecord } from '@/tasks/taskTypes';
import type { TodoRecord } from '@/todos/todoRepository';
import { SearchHistory } from './searchHistory';
import { createSearchStore, type SearchSources } from './searchStore';

function sources(overrides: Partial<SearchSources> = {}) {
  const asked: string[] = [];
  const track =
    <T>(kind: string, answer: T[]) =>
    (text: string) => {
      asked.push(`${kind}:${text}`);
      return Promise.resolve(answer);
    };
  const all: SearchSources = {
    customers: track('customers', [{ id: 'c1', name: '王小明', alias: '小明' }]),
    tasks: track('tasks', [{ id: 't1', taskName: '報價', status: 'completed' } as TaskRecord]),
    todos: track('todos', [{ id: 'm1', content: '報價備忘', status: 'pending' } as TodoRecord]),
    messages: track('messages', [
      { roomId: 'r1', roomName: '客戶', messageCount: 3, messages: [] },
      { roomId: 'r2', roomName: '客戶2', messageCount: 2, messages: [] },
    ]),
    files: track('files', []),
    ...overrides,
  };
  return { all, asked };
}

let shell: FakeShell;
beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  await getDbClient('acc-1');
});
const history = () => new SearchHistory(() => Promise.resolve(getAccountDb('acc-1')));

describe('search', () => {
  it('asks no message or file search for one character', async () => {
    const { all, asked } = sources();
    const store = createSearchStore({ sources: () => all, history });
    await store.getState().search(' 報 ');
    expect(asked).toEqual(['customers:報', 'tasks:報', 'todos:報']);
    expect(store.getState().counts).toMatchObject({ messages: 0, files: 0, all: 3 });
  });

  it('counts messages by their groups and all as the sum', async () => {
    const { all } = sources();
    const store = createSearchStore({ sources: () => all, history });
    await store.getState().search('報價');
    expect(store.getState().counts).toEqual({
      customers: 1,
      tasks: 1,
      todos: 1,
      messages: 5,
      files: 0,
      all: 8,
    });
    expect(store.getState().groups.messages[0]).toMatchObject({
      title: '客戶',
      subtitle: '3 则相关消息',
    });
    expect(store.getState().groups.customers[0]).toMatchObject({
      title: '小明',
      metadata: { originalName: '王小明' },
    });
    expect(store.getState().groups.tasks[0]?.subtitle).toBe('已完成');
  });

  it('never lets a slow earlier search overwrite a newer one, nor one the reset outdated', async () => {
    let release: () => void = () => undefined;
    const slow = new Promise<void>((resolve) => (release = resolve));
    const { all } = sources({
      tasks: async (text) => {
        if (text === '舊的') await slow;
        return [{ id: text, taskName: text, status: 'in_progress' } as TaskRecord];
      },
    });
    const store = createSearchStore({ sources: () => all, history });
    const first = store.getState().search('舊的');
    await store.getState().search('新的');
    release();
    await first;
    expect(store.getState().results.tasks.map((t) => t.id)).toEqual(['新的']);
    const late = store.getState().search('舊的');
    store.getState().reset();
    await late;
    expect(store.getState()).toMatchObject({ status: 'idle', results: { tasks: [] } });
  });

  it("shows each kind as it arrives, never beside the previous keyword's results", async () => {
    const held = new Map<string, () => void>();
    const hold = (text: string) => new Promise<void>((resolve) => held.set(text, resolve));
    const { all } = sources({
      tasks: async (text) => {
        if (text === '慢的') await hold(text);
        return [{ id: text, taskName: text, status: 'in_progress' } as TaskRecord];
      },
      customers: (text) => Promise.resolve([{ id: text, name: text }]),
    });
    const store = createSearchStore({ sources: () => all, history });
    await store.getState().search('快的');
    const searching = store.getState().search('慢的');
    await vi.waitFor(() =>
      expect(store.getState().results.customers).toEqual([{ id: '慢的', name: '慢的' }]),
    );
    expect(store.getState()).toMatchObject({
      status: 'loading',
      results: { tasks: [] },
      groups: { customers: [{ type: 'customer', title: '慢的' }], tasks: [] },
      counts: { customers: 1, tasks: 0, messages: 5 },
    });
    held.get('慢的')!();
    await searching;
    expect(store.getState()).toMatchObject({
      status: 'success',
      results: { tasks: [{ id: '慢的' }] },
      counts: { customers: 1, tasks: 1, todos: 1, messages: 5, files: 0, all: 8 },
    });
  });

  it('fails whole when one kind fails, whatever the others found', async () => {
    const { all } = sources({
      messages: () => new Promise((_, reject) => setTimeout(() => reject(new Error('壞了')), 5)),
    });
    const store = createSearchStore({ sources: () => all, history });
    await store.getState().search('報價');
    expect(store.getState()).toMatchObject({
      status: 'error',
      errorMessage: '壞了',
      results: { customers: [], tasks: [] },
      counts: { all: 0 },
    });
  });

  it('keeps one history entry per keyword, the repeated one on top with a new id', async () => {
    const store = createSearchStore({ sources: () => sources().all, history });
    await store.getState().recordHistory('報價');
    await store.getState().recordHistory('合約');
    const [, firstEntry] = store.getState().history;
    await new Promise((r) => setTimeout(r, 2));
    await store.getState().recordHistory('報價');
    const entries = store.getState().history;
    expect(entries.map((e) => e.keyword)).toEqual(['報價', '合約']);
    expect(entries[0]!.id).not.toBe(firstEntry!.id);
    expect(entries[0]!.id).toMatch(/^search-\d+-[0-9a-z]{6}$/);
    expect(
      shell.database!.raw('SELECT COUNT(*) AS n FROM search_history', [], 'lumo-acc-1'),
    ).toEqual([{ n: 2 }]);
  });
});
