// The tasks route: the board on the left; the opened task (the `taskId` query parameter) as its
// task room with the details panel on the right. Real-time listening runs while it is shown.
import { useEffect, useMemo, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { ownIds } from '@/chat/chatScope';
import { SearchPanel } from '@/search/ui/SearchPanel';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { currentEmployee } from '../taskScope';
import { useTaskStore } from '../taskStore';
import type { TaskRecord } from '../taskTypes';
import { TaskBoard } from './TaskBoard';
import { TaskDetailsPanel, TaskRoom } from './TaskDetails';
import { TaskForm } from './TaskForm';

export function TasksScreen() {
  const [params, setParams] = useSearchParams();
  const taskId = params.get('taskId');
  const tasks = useTaskStore((s) => s.tasks);
  const [editing, setEditing] = useState<TaskRecord | null | 'new'>(null);
  const me = currentEmployee()?.id ?? null;
  const identities = useMemo(() => ownIds(), []);
  const opened = tasks.find((t) => t.id === taskId && t.status !== 'Delete') ?? null;

  useEffect(() => {
    const store = useTaskStore.getState();
    store.startRealtimeSync();
    void store.loadTasks().then(() => store.refreshFromServer());
    return () => store.stopRealtimeSync();
  }, []);

  useEffect(() => {
    if (opened && opened.unreadCount > 0)
      void useTaskStore
        .getState()
        .markTaskAsRead(opened.id)
        .catch(() => undefined);
  }, [opened]);

  const open = (task: TaskRecord) => setParams({ taskId: task.id });

  return (
    <div className="flex h-full min-h-0 flex-1">
      <TaskBoard
        me={me}
        selectedId={taskId}
        onOpen={open}
        onEdit={(task) => setEditing(task)}
        onCreate={() => setEditing('new')}
        onSearch={() => useSearchPanel.getState().open()}
      />
      {opened && (
        <>
          <TaskRoom task={opened} />
          <TaskDetailsPanel
            task={opened}
            identities={identities}
            onEdit={() => setEditing(opened)}
            onArchived={() => setParams({})}
          />
        </>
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
