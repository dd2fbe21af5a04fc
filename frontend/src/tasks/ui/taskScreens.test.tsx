// The task, memo and search screens against the in-process dev platform, as the demo owner.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { getDbClient } from '@/db/dbLayer';
import { SEARCH_DEBOUNCE_MS } from '@/search/queryScheduler';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { useSearchStore } from '@/search/searchSources';
import { refreshTodos } from '@/sync/memoJobs';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { resetTodoRepositoryForTests } from '@/todos/todoNamespace';
import { useTodoStore } from '@/todos/todoStore';
import { TodosScreen } from '@/todos/ui/TodosScreen';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { useRoomMessagesStore } from '@/chat/stores/roomMessagesStore';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { clearMessagesViewState } from '@/chat/windows/viewState';
import { whenWindowsSettled } from '@/chat/windows/windowActions';
import { useTaskStore } from '../taskStore';
import { signedInOwnerWithTasks } from '../testSupport';
import { TasksScreen } from './TasksScreen';

const devPlatform = withDevPlatform();
let platform: DevPlatform;

beforeEach(async () => {
  platform = devPlatform();
  useTaskStore.getState().resetForScopeChange();
  useTodoStore.getState().resetForScopeChange();
  resetTodoRepositoryForTests();
  await signedInOwnerWithTasks(platform);
  resetChatStores();
  clearMessagesViewState();
  resetChatInstallForTests();
  installChat();
  await control(platform, 'memo/reseed', 'POST', {});
  await refreshTodos(await getDbClient(), { forceFullSync: true });
}, 30000);

const windowOf = (roomId: string) =>
  document.querySelector<HTMLElement>(`[data-testid="chat-window"][data-room-id="${roomId}"]`);
const taskRow = async (id: string) =>
  (await (await getDbClient()).query('SELECT * FROM tasks WHERE id = ?', [id]))[0];

const cardNames = (list: HTMLElement) =>
  within(list)
    .queryAllByTestId('task-name')
    .map((n) => n.textContent);

describe('the tasks route', { timeout: 30000 }, () => {
  it('shows the board in order, opens a task room and sends in it', async () => {
    renderWithProviders(<TasksScreen />, { route: '/tasks' });
    const open = await screen.findByTestId('open-tasks');
    await waitFor(() => expect(cardNames(open).length).toBe(5));
    // pinned none: earliest due first, tasks without a due date last
    expect(cardNames(open)).toEqual([
      '安排出貨',
      '助理協作',
      '確認報價單',
      '無名客戶的需求',
      '沒有業務編號',
    ]);
    const overdue = within(open).getAllByTestId('task-card')[0]!;
    expect(within(overdue).getByTestId('task-due').className).toContain('text-red-600');
    expect(screen.getByRole('button', { name: '已完成 (1)' })).toBeTruthy();
    expect(screen.queryByTestId('done-tasks')).toBeNull();

    fireEvent.click(screen.getByText('沒有業務編號'));
    await waitFor(() => expect(windowOf('task-room-1006')).not.toBeNull());
    const room = windowOf('task-room-1006')!;
    await act(() => whenWindowsSettled());
    within(room).getByTestId('task-summary');
    const box = within(room).getByPlaceholderText('輸入訊息');
    fireEvent.change(box, { target: { value: '請回覆' } });
    fireEvent.click(within(room).getByRole('button', { name: '發送' }));
    await waitFor(async () => {
      const sent = await requestsOf(platform, 'SendMessage');
      expect(
        sent.map((r) => (r.variables?.request as { roomId?: string } | undefined)?.roomId),
      ).toEqual(['task-room-1006']);
    });
    await within(room).findByText('請回覆');
    // the sent message is the task's preview, on its card and in its row
    await waitFor(async () =>
      expect(await taskRow('task-room-1006')).toMatchObject({ last_message: '請回覆' }),
    );
    const card = open.querySelector<HTMLElement>('[data-task-id="task-room-1006"]')!;
    await within(card).findByText('請回覆');
  });

  it('opens task rooms side by side, the details following the active one', async () => {
    renderWithProviders(<TasksScreen />, { route: '/tasks' });
    const open = await screen.findByTestId('open-tasks');
    await waitFor(() => expect(cardNames(open).length).toBe(5));
    fireEvent.click(within(open).getByText('確認報價單'));
    await waitFor(() => expect(windowOf('task-room-1001')).not.toBeNull());
    fireEvent.click(within(open).getByText('安排出貨'));
    await waitFor(() => expect(windowOf('task-room-1002')).not.toBeNull());
    await act(() => whenWindowsSettled());
    expect(windowOf('task-room-1001')).not.toBeNull();
    expect(screen.getAllByTestId('chat-window')).toHaveLength(2);
    const details = () => screen.getByRole('complementary', { name: '任務詳情' });
    expect(within(details()).getByText('安排出貨')).toBeTruthy();
    // the room's own messages come from the server into its window
    await waitFor(() =>
      expect(useRoomMessagesStore.getState().messagesByRoom['task-room-1001']?.at(-1)?.text).toBe(
        '確認報價單 第 120 則',
      ),
    );
    fireEvent.mouseDown(within(windowOf('task-room-1001')!).getByTestId('task-summary'));
    await waitFor(() => expect(within(details()).getByText('確認報價單')).toBeTruthy());
  });

  it('shows a remote completion above the messages and an archived task read-only', async () => {
    renderWithProviders(<TasksScreen />, { route: '/tasks?taskId=task-room-1007' });
    await waitFor(() => expect(windowOf('task-room-1007')).not.toBeNull());
    const room = windowOf('task-room-1007')!;
    await act(() => whenWindowsSettled());
    act(() =>
      useTaskStore.setState({
        remoteSyncNotices: { 'task-room-1007': { kind: 'completed', updatedAt: Date.now() } },
      }),
    );
    expect(within(room).getByTestId('task-remote-notice').textContent).toBe(
      '此任務已由遠端完成，僅可查看內容。',
    );
    act(() =>
      useTaskStore.setState({
        remoteSyncNotices: { 'task-room-1007': { kind: 'deleted', updatedAt: Date.now() } },
      }),
    );
    expect(within(room).getByTestId('read-only-notice').textContent).toBe(
      '任務已歸檔，僅可查看本地歷史消息',
    );
    expect(within(room).queryByPlaceholderText('輸入訊息')).toBeNull();
  });

  it('counts the name in code points and cannot save a blank name', async () => {
    renderWithProviders(<TasksScreen />, { route: '/tasks' });
    fireEvent.click(await screen.findByRole('button', { name: '新增任務' }));
    const form = await screen.findByRole('form', { name: '新增任務' });
    const save = within(form).getByRole('button', { name: '儲存' });
    fireEvent.change(within(form).getByRole('textbox', { name: '任務名稱' }), {
      target: { value: '   ' },
    });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(within(form).getByRole('textbox', { name: '任務名稱' }), {
      target: { value: '😀'.repeat(60) },
    });
    expect(within(form).getByTestId('name-counter').textContent).toBe('50/50');
    expect((save as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('the memos route', { timeout: 30000 }, () => {
  it("shows a card's chat room with its last message as a preview, and completes from the card's menu", async () => {
    renderWithProviders(<TodosScreen />, { route: '/todos' });
    const card = await waitFor(() => {
      const found = document.querySelector<HTMLElement>('[data-todo-id="memo-upcoming"]');
      expect(found).not.toBeNull();
      return found!;
    });
    const room = await within(card).findByTestId('todo-card-room', {}, { timeout: 10000 });
    const stored = await (
      await getDbClient()
    ).query("SELECT name, last_message FROM chat_rooms WHERE id = 'room-svc-active-01'");
    expect(room).toHaveTextContent(String(stored[0]?.name));
    const preview = within(room).getByTestId('todo-room-preview').textContent ?? '';
    expect(String(stored[0]?.last_message)).toMatch(/^\{/);
    expect(preview).not.toMatch(/[{}"]/);
    expect(preview.trim()).not.toBe('');

    fireEvent.click(within(card).getByRole('button', { name: '備忘選單' }));
    fireEvent.click(within(card).getByRole('menuitem', { name: '標記完成' }));
    await waitFor(async () => expect(await requestsOf(platform, 'CompleteTodo')).toHaveLength(1));
    await waitFor(() =>
      expect(within(screen.getByTestId('open-todos')).queryByText('回電給服務客戶 01')).toBeNull(),
    );
  });
});

describe('global search', { timeout: 30000 }, () => {
  it('counts a customer-free keyword across tasks and memos, hints below two characters, keeps markup as text', async () => {
    renderWithProviders(<TodosScreen />, { route: '/todos' });
    act(() => useSearchPanel.getState().open());
    const box = await screen.findByRole('textbox', { name: '搜尋客戶、訊息、任務、備忘與檔案' });
    fireEvent.change(box, { target: { value: '備' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await waitFor(() => expect(useSearchStore.getState().status).toBe('success'));
    fireEvent.click(screen.getByRole('tab', { name: /^訊息/ }));
    expect(screen.getByText('請輸入至少 2 個字進行搜尋')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /^全部/ }));
    const html = await within(screen.getByRole('dialog')).findByText(
      (_, node) =>
        node?.textContent === '<img src=x onerror="window.__memoInjected=1">備忘' &&
        node.tagName === 'SPAN',
    );
    expect(html.querySelector('img')).toBeNull();
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });

  it('runs an Enter search once, not again when the timer fires', async () => {
    renderWithProviders(<TodosScreen />, { route: '/todos' });
    act(() => useSearchPanel.getState().open());
    const box = await screen.findByRole('textbox', { name: '搜尋客戶、訊息、任務、備忘與檔案' });
    let searches = 0;
    const original = useSearchStore.getState().search;
    useSearchStore.setState({
      search: (text: string) => {
        searches += 1;
        return original(text);
      },
    });
    // the box's timer is fake (yet runs on its own): its delay is run out at once below
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    try {
      fireEvent.change(box, { target: { value: '報價' } });
      fireEvent.keyDown(box, { key: 'Enter' });
      await act(() => vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS));
      expect(searches).toBe(1);
    } finally {
      vi.useRealTimers();
      useSearchStore.setState({ search: original });
    }
  });
});
