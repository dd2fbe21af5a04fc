// The task rooms of the tasks route in the chat window area: each open task room is a chat
// window (up to four side by side, as on the messages route) with the task's summary above its
// messages, the task's remote-change state, and a send that also makes the message the task's
// preview.
import { useCallback, useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { createLogger } from '@/lib/logger';
import { useWindowStore, setMaxVisibleWindows } from '@/chat/stores/windowStore';
import type { RoomSendHandler } from '@/chat/composer/sendToRoom';
import { sendMessage } from '@/chat/sending/sendMessage';
import { ChatWindowManager } from '@/chat/windows/ChatWindowManager';
import type { TaskRoomView } from '@/chat/windows/taskRoomView';
import { MIN_WINDOW_WIDTH, shownWindowIds } from '@/chat/windows/windowRules';
import { taskRepository } from '../taskNamespace';
import { useTaskStore, type RemoteSyncNotice } from '../taskStore';
import type { TaskRecord } from '../taskTypes';

const log = createLogger('Tasks');

/** What a task room's window shows of the task's state, from the task as it is now. */
export function taskRoomState(
  task: TaskRecord | undefined,
  notice: RemoteSyncNotice | undefined,
): { closed: boolean; remote: 'completed' | 'updated' | null } {
  if (!task || task.status === 'Delete' || notice?.kind === 'deleted')
    return { closed: true, remote: null };
  if (notice?.kind === 'completed' || notice?.kind === 'updated')
    return { closed: false, remote: notice.kind };
  return { closed: false, remote: null };
}

/** The task room's send: the chat's send, then the message stored as the task's latest. */
export function taskRoomSend(taskId: string): RoomSendHandler {
  return async (input) => {
    const sent = await sendMessage(input);
    if (!sent) return null;
    try {
      await taskRepository().recordRoomMessage(taskId, sent);
      await useTaskStore.getState().loadTasks();
    } catch (error) {
      log.warn('task preview after send failed', { taskId, error: String(error) });
    }
    return sent;
  };
}

function TaskSummary({ task }: { task: TaskRecord }) {
  const { t } = useTranslation('tasks');
  return (
    <header className="shrink-0 border-b bg-white px-3 py-2" data-testid="task-summary">
      <h2 className="truncate text-sm font-semibold">
        {t('room.summary', { number: task.taskNumber, name: task.taskName })}
      </h2>
      <p className="truncate text-xs text-slate-500">
        {task.customerName || t('card.unknownCustomer')}
      </p>
    </header>
  );
}

export interface TaskWindowsProps {
  /** The tasks by their task room id, as last known (an archived task keeps its window). */
  tasksByRoom: ReadonlyMap<string, TaskRecord>;
  onOpenRoom(roomId: string): Promise<void>;
}

export function TaskWindows({ tasksByRoom, onOpenRoom }: TaskWindowsProps) {
  const { t } = useTranslation('tasks');
  const open = useWindowStore((state) => state.openWindows);
  const locked = useWindowStore((state) => state.lockedWindowIds);
  const active = useWindowStore((state) => state.activeWindowId);
  const layout = useWindowStore((state) => state.layoutMode);
  const visible = useWindowStore((state) => state.maxVisibleWindows);
  const live = useTaskStore((state) => state.tasks);
  const notices = useTaskStore((state) => state.remoteSyncNotices);
  const hostRef = useRef<HTMLDivElement>(null);
  const sends = useRef(new Map<string, RoomSendHandler>());

  // as many windows as the host holds at their least width
  useEffect(() => {
    const host = hostRef.current;
    if (!host || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (host.clientWidth > 0) setMaxVisibleWindows(host.clientWidth / MIN_WINDOW_WIDTH);
    });
    observer.observe(host);
    return () => observer.disconnect();
  }, []);

  const taskOf = useCallback(
    (roomId: string): TaskRoomView | undefined => {
      const known = tasksByRoom.get(roomId);
      if (!known) return undefined;
      const current = live.find((task) => task.id === known.id);
      const state = taskRoomState(current, notices[known.id]);
      let send = sends.current.get(known.id);
      if (!send) {
        send = taskRoomSend(known.id);
        sends.current.set(known.id, send);
      }
      return {
        summary: <TaskSummary task={current ?? known} />,
        remoteNotice: state.remote ? t(`room.remoteChange.${state.remote}`) : null,
        closed: state.closed,
        pasteMediaDisabled: state.remote === 'completed',
        placeholder: t('room.placeholder'),
        sendHandler: send,
      };
    },
    [tasksByRoom, live, notices, t],
  );

  const shown = shownWindowIds({
    open: open.filter((id) => tasksByRoom.has(id)),
    locked,
    active,
    layout,
    visible,
  });
  return (
    <div ref={hostRef} className="min-w-0 flex-1" data-testid="task-window-host">
      {shown.length > 0 && (
        <ChatWindowManager shownIds={shown} onOpenRoom={onOpenRoom} taskOf={taskOf} />
      )}
    </div>
  );
}
