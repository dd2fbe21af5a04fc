// The tasks route: the board on the left; the task rooms in the chat window area (the `taskId`
// query parameter names the one to open); the details panel of the active task room on the
// right. Real-time listening runs while it is shown.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { createLogger } from '@/lib/logger';
import { ownIds } from '@/chat/chatScope';
import { roomSnapshotOf } from '@/chat/stores/roomListStore';
import { useWindowStore, closeWindow, setLayoutMode } from '@/chat/stores/windowStore';
import { activateWindow, openWindow, replaceWindows } from '@/chat/windows/windowActions';
import { keepTaskRoomIds, takeTaskRoomIds } from '@/chat/windows/viewState';
import { SearchPanel } from '@/search/ui/SearchPanel';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { currentEmployee } from '../taskScope';
import { useTaskStore } from '../taskStore';
import type { TaskRecord } from '../taskTypes';
import { TaskBoard } from './TaskBoard';
import { TaskDetailsPanel } from './TaskDetails';
import { TaskForm } from './TaskForm';
import { TaskWindows } from './TaskWindows';

const log = createLogger('Tasks');

/** Opens a task room's window, or brings it to the front when it is open. */
function openTaskRoom(roomId: string): Promise<void> {
  if (useWindowStore.getState().openWindows.includes(roomId)) return activateWindow(roomId);
  setLayoutMode('multi');
  return openWindow(roomId);
}

export function TasksScreen() {
  const [params, setParams] = useSearchParams();
  const taskId = params.get('taskId');
  const tasks = useTaskStore((s) => s.tasks);
  const active = useWindowStore((s) => s.activeWindowId);
  const [editing, setEditing] = useState<TaskRecord | null | 'new'>(null);
  const me = currentEmployee()?.id ?? null;
  const identities = useMemo(() => ownIds(), []);
  // every task seen on this route by its task room: an archived task keeps its open window
  const seen = useRef(new Map<string, TaskRecord>());
  const tasksByRoom = useMemo(() => {
    for (const task of tasks) seen.current.set(task.taskRoomId, task);
    return new Map(seen.current);
  }, [tasks]);
  const live = (task: TaskRecord | undefined) =>
    task && tasks.find((t) => t.id === task.id && t.status !== 'Delete');
  const opened = live(active ? tasksByRoom.get(active) : undefined) ?? null;

  useEffect(() => {
    const store = useTaskStore.getState();
    store.startRealtimeSync();
    void store.loadTasks().then(() => store.refreshFromServer());
    return () => store.stopRealtimeSync();
  }, []);

  // the conversations of the messages route make way (that route keeps its own windows) and the
  // task rooms of the last visit come back; leaving closes the task rooms again
  useEffect(() => {
    void replaceWindows(takeTaskRoomIds()).catch((error: unknown) =>
      log.warn('task rooms did not reopen', { error: String(error) }),
    );
    return () => {
      const taskRooms = useWindowStore
        .getState()
        .openWindows.filter((id) => roomSnapshotOf(id)?.roomType === 'BUSINESS');
      keepTaskRoomIds(taskRooms);
      for (const id of taskRooms) closeWindow(id);
    };
  }, []);

  // the task the route names opens as soon as it is known
  const named = taskId ? tasks.find((t) => t.id === taskId && t.status !== 'Delete') : undefined;
  const namedRoom = named?.taskRoomId;
  useEffect(() => {
    if (!namedRoom) return;
    openTaskRoom(namedRoom).catch((error: unknown) =>
      log.warn('task room open failed', { roomId: namedRoom, error: String(error) }),
    );
  }, [namedRoom]);

  // the details panel shows the members of the opened task: only those are read
  const openedId = opened?.id ?? null;
  useEffect(() => {
    useTaskStore.getState().showMembersOf(openedId);
    return () => useTaskStore.getState().showMembersOf(null);
  }, [openedId]);

  useEffect(() => {
    if (opened && opened.unreadCount > 0)
      void useTaskStore
        .getState()
        .markTaskAsRead(opened.id)
        .catch(() => undefined);
  }, [opened]);

  const open = (task: TaskRecord) => {
    setParams({ taskId: task.id });
    openTaskRoom(task.taskRoomId).catch((error: unknown) =>
      log.warn('task room open failed', { roomId: task.taskRoomId, error: String(error) }),
    );
  };

  return (
    <div className="flex h-full min-h-0 flex-1">
      <TaskBoard
        me={me}
        selectedId={opened?.id ?? taskId}
        onOpen={open}
        onEdit={(task) => setEditing(task)}
        onCreate={() => setEditing('new')}
        onSearch={() => useSearchPanel.getState().open()}
      />
      <TaskWindows tasksByRoom={tasksByRoom} onOpenRoom={openTaskRoom} />
      {opened && (
        <TaskDetailsPanel
          task={opened}
          identities={identities}
          onEdit={() => setEditing(opened)}
          onArchived={() => setParams({})}
        />
      )}
      {editing !== null && (
        <TaskForm
          open
          task={editing === 'new' ? undefined : editing}
          onClose={() => setEditing(null)}
          onSaved={(task) => task && open(task)}
        />
      )}
      <SearchPanel />
    </div>
  );
}

export default TasksScreen;
