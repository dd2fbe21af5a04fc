// A customer's tasks outside the tasks route, against the in-process dev platform as the demo
// owner: the card over a service room's messages, the customer's list in the room's profile
// panel, and the forward dialog's task tab.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { openForwardDialog } from '@/chat/actions/forwardDialogStore';
import { FORWARD_HISTORY_KEY, readForwardHistory } from '@/chat/actions/forwardHistory';
import { ForwardDialog } from '@/chat/actions/ForwardDialog';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { loadRooms } from '@/chat/roomList/roomLoading';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { whenChatIdle } from '@/chat/roomList/chatBackground';
import { setRoomOpener } from '@/chat/sending/roomOpener';
import { MessagesScreen } from '@/chat/ui/MessagesScreen';
import { resetWindowPanels } from '@/chat/windows/panelStore';
import { openWindow, whenWindowsSettled } from '@/chat/windows/windowActions';
import { getI18n } from '@/i18n';
import { requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { customerTasksOf, shortDueText } from '../customerTasks';
import { useTaskStore } from '../taskStore';
import type { TaskRecord } from '../taskTypes';
import { signedInOwnerWithTasks, taskRecord as task } from '../testSupport';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
const ROOM = 'room-svc-active-01';

describe('the tasks of a customer', () => {
  it('takes the room’s and the customer’s tasks, archived ones last', () => {
    const tasks = [
      task('archived', { relatedChatRoomId: 'r1', status: 'Delete' }),
      task('by-related', { relatedChatRoomId: 'r1' }),
      task('other', { relatedChatRoomId: 'r2', customerId: 'c2' }),
      task('by-customer-room', { customerRoomId: 'r1' }),
      task('by-customer', { customerId: 'c1' }),
    ];
    const ids = (found: TaskRecord[]) => found.map((t) => t.id);
    expect(ids(customerTasksOf(tasks, { roomId: 'r1', customerId: 'c1' }))).toEqual([
      'by-related',
      'by-customer-room',
      'by-customer',
      'archived',
    ]);
    expect(ids(customerTasksOf(tasks, { customerId: 'c1' }))).toEqual(['by-customer']);
    expect(customerTasksOf(tasks, {})).toEqual([]);
  });

  it.each([
    ['this year', new Date(2026, 2, 4, 23, 59).getTime(), '03/04'],
    ['another year', new Date(2027, 0, 9, 23, 59).getTime(), '2027/01/09'],
  ])('shows a due date of %s as %s', (_, due, text) => {
    expect(shortDueText(due, new Date(2026, 11, 16).getTime())).toBe(text);
  });
});

function TasksRouteProbe() {
  const location = useLocation();
  return <p data-testid="tasks-route">{location.search}</p>;
}

function renderMessagesWithTasksRoute() {
  return render(
    <I18nextProvider i18n={getI18n()}>
      <MemoryRouter initialEntries={['/messages']}>
        <Routes>
          <Route path="/messages" element={<MessagesScreen />} />
          <Route path="/tasks" element={<TasksRouteProbe />} />
        </Routes>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const roomWindow = () =>
  document.querySelector<HTMLElement>(`[data-testid="chat-window"][data-room-id="${ROOM}"]`);

describe('a customer’s tasks in the chat', { timeout: 40000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    useTaskStore.getState().resetForScopeChange();
    await signedInOwnerWithTasks(platform);
    resetChatStores();
    resetWindowPanels();
    resetChatInstallForTests();
    installChat();
    localStorage.removeItem(FORWARD_HISTORY_KEY);
  }, 30000);
  afterEach(() => setRoomOpener(null));

  it('floats the synchronised task over the service room; a click opens it on the tasks route', async () => {
    renderMessagesWithTasksRoute();
    await act(() => openWindow(ROOM));
    await act(() => whenWindowsSettled());
    const card = await waitFor(() => within(roomWindow()!).getByTestId('customer-task-card'));
    const title = within(card).getByRole('button', { name: /客戶相關任務/ });
    expect(title.textContent).toContain('客戶相關任務 (1)');
    expect(within(card).queryByTestId('customer-task')).toBeNull();
    fireEvent.click(title);
    const line = within(card).getByTestId('customer-task');
    expect(line.textContent).toContain('確認報價單');
    // two unread messages on the seeded task
    expect(within(line).getByTestId('customer-task-side').textContent).toBe('2');
    fireEvent.click(line);
    expect((await screen.findByTestId('tasks-route')).textContent).toBe('?taskId=task-room-1001');
  });

  it('lists three, archived last; "查看更多" shows all of them in the profile’s tasks tab', async () => {
    renderMessagesWithTasksRoute();
    await act(() => openWindow(ROOM));
    await act(() => whenWindowsSettled());
    const now = Date.now();
    const nextYear = new Date(new Date(now).getFullYear() + 1, 4, 6, 23, 59).getTime();
    act(() =>
      useTaskStore.setState({
        status: 'success',
        tasks: [
          task('t-archived', { taskName: '已收尾', relatedChatRoomId: ROOM, status: 'Delete' }),
          task('t-late', { taskName: '逾期的', relatedChatRoomId: ROOM, dueDate: now - 3600_000 }),
          task('t-done', {
            taskName: '完成但逾期',
            customerRoomId: ROOM,
            status: 'completed',
            dueDate: now - 3600_000,
          }),
          task('t-next', { taskName: '明年的', customerRoomId: ROOM, dueDate: nextYear }),
          task('t-elsewhere', { taskName: '別的客戶', relatedChatRoomId: 'room-svc-active-02' }),
        ],
      }),
    );
    const card = within(roomWindow()!).getByTestId('customer-task-card');
    fireEvent.click(within(card).getByRole('button', { name: /客戶相關任務 \(4\)/ }));
    const lines = within(card).getAllByTestId('customer-task');
    expect(lines.map((l) => l.dataset.taskId)).toEqual(['t-late', 't-done', 't-next']);
    // urgent only while open; a date of another year in full
    expect(lines.map((l) => l.dataset.urgent ?? null)).toEqual(['true', null, null]);
    expect(within(lines[2]!).getByTestId('customer-task-side').textContent).toBe(
      `${new Date(nextYear).getFullYear()}/05/06`,
    );
    fireEvent.click(within(card).getByRole('button', { name: '查看更多' }));
    const list = await screen.findByTestId('customer-task-list');
    expect(
      within(list)
        .getAllByTestId('customer-task')
        .map((l) => l.dataset.taskId),
    ).toEqual(['t-late', 't-done', 't-next', 't-archived']);
    expect(within(list).getAllByTestId('customer-task')[3]!.textContent).toContain('已歸檔');
    expect(screen.getByRole('tab', { name: '任務', selected: true })).toBeTruthy();
  });

  it('forwards a message to a task’s room from the task tab, listing only live tasks of mine', async () => {
    await loadRooms();
    await whenChatIdle();
    const opened: string[] = [];
    setRoomOpener((roomId) => void opened.push(roomId));
    render(
      <I18nextProvider i18n={getI18n()}>
        <ForwardDialog />
      </I18nextProvider>,
    );
    act(() =>
      openForwardDialog({
        id: 'msg-forward-1',
        roomId: ROOM,
        sender: 'customer',
        type: 'text',
        text: '請轉給任務',
        createdAt: 1,
        status: 'delivered',
      }),
    );
    const dialog = await screen.findByTestId('forward-dialog');
    fireEvent.click(within(dialog).getByRole('tab', { name: '任務' }));
    await waitFor(() => expect(within(dialog).getByText('確認報價單')).toBeTruthy());
    // archived and not mine: absent
    expect(within(dialog).queryByText('舊案歸檔')).toBeNull();
    expect(within(dialog).queryByText('秘書自己的任務')).toBeNull();
    fireEvent.change(within(dialog).getByPlaceholderText('搜尋'), { target: { value: '報價' } });
    expect(within(dialog).queryByText('安排出貨')).toBeNull();
    fireEvent.click(within(dialog).getByText('確認報價單'));
    fireEvent.click(within(dialog).getByRole('button', { name: '轉發' }));
    await waitFor(async () => {
      const sent = await requestsOf(platform, 'SendMessage');
      expect(sent.map((r) => (r.variables?.request as { roomId?: string })?.roomId)).toEqual([
        'task-room-1001',
      ]);
    });
    expect(readForwardHistory()[0]).toMatchObject({
      targetType: 'task',
      targetId: 'task-room-1001',
    });
    expect(opened).toEqual(['task-room-1001']);
  });
});
