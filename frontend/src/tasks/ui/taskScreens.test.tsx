// The task, memo and search screens against the in-process dev platform, as the demo owner.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { getDbClient } from '@/db/dbLayer';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { useSearchStore } from '@/search/searchSources';
import { refreshTodos } from '@/sync/memoJobs';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { resetTodoRepositoryForTests } from '@/todos/todoNamespace';
import { useTodoStore } from '@/todos/todoStore';
import { TodosScreen } from '@/todos/ui/TodosScreen';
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
  await control(platform, 'memo/reseed', 'POST', {});
  await refreshTodos(await getDbClient(), { forceFullSync: true });
}, 30000);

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
    await screen.findByTestId('task-summary');
    fireEvent.change(screen.getByRole('textbox', { name: '輸入訊息' }), {
      target: { value: '請回覆' },
    });
    fireEvent.click(screen.getByRole('button', { name: '傳送' }));
    await waitFor(async () => expect(await requestsOf(platform, 'SendMessage')).toHaveLength(1));
    await screen.findByText('請回覆', { selector: 'li' });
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
    fireEvent.change(box, { target: { value: '報價' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await new Promise((r) => setTimeout(r, 450));
    expect(searches).toBe(1);
    useSearchStore.setState({ search: original });
  });
});
