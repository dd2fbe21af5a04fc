// The task store: the tasks the user takes part in, the notices of changes made elsewhere, and
// the real-time listening while a task screen is shown. Loads are single-flight and numbered by
// a generation, so a load that a scope change overtook writes nothing; a load asked for while one
// runs reads once more after it, and a read never undoes a local change made while it ran.
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import { createRunningWork } from '@/lib/runningWork';
import { pagePushes } from '@/realtime/pagePushes';
import { refreshSessionTasks } from '@/sync/taskJobServer';
import { taskRepository } from './taskNamespace';
import type { CreateTaskInput, TaskRepository } from './taskRepository';
import { subscribeTaskPushes, type TaskPush } from './taskPushes';
import type { TaskPatch } from './taskStatements';
import type { TaskMember, TaskRecord } from './taskTypes';

const log = createLogger('Tasks');

export const DEFAULT_TASK_NAME = '无标题任务';
export const LOAD_FAILED = '加载任务失败';
export const REFRESH_FAILED = '從伺服器刷新任務失敗';
export const REMOTE_SYNC_FAILED = '同步遠端任務失敗';

export interface RemoteSyncNotice {
  kind: 'deleted' | 'completed' | 'updated';
  updatedAt: number;
}

export interface TaskStoreState {
  tasks: TaskRecord[];
  remoteSyncNotices: Record<string, RemoteSyncNotice>;
  status: 'idle' | 'loading' | 'success' | 'error';
  errorMessage: string | null;
  loadTasks(): Promise<void>;
  /**
   * The task whose members are shown (the details panel's), or none: the list reads the members
   * of that task only, and the others keep the members last read of them.
   */
  showMembersOf(taskId: string | null): void;
  setTasks(tasks: TaskRecord[]): void;
  addTask(input: Partial<CreateTaskInput>): Promise<TaskRecord>;
  addTaskMembers(taskId: string, members: TaskMember[]): Promise<void>;
  removeTaskMember(taskId: string, memberId: string): Promise<void>;
  transferTaskOwner(taskId: string, memberId: string): Promise<void>;
  updateTask(taskId: string, patch: TaskPatch): Promise<void>;
  deleteTask(taskId: string): Promise<void>;
  markTaskAsRead(taskId: string): Promise<void>;
  togglePin(taskId: string): Promise<void>;
  toggleComplete(taskId: string): Promise<void>;
  refreshFromServer(): Promise<void>;
  syncTaskFromRemote(taskId: string): Promise<void>;
  clearRemoteSyncNotice(taskId: string): void;
  resetForScopeChange(): void;
  startRealtimeSync(): void;
  stopRealtimeSync(): void;
  /** Resolves once every push handed to the store so far is applied (store, rows, badge). */
  whenPushesApplied(): Promise<void>;
}

export interface TaskStoreDeps {
  facade(): TaskRepository;
  refresh(): Promise<unknown>;
  subscribe(handler: (push: TaskPush) => void): () => void;
  now(): number;
}

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const INITIAL = {
  tasks: [] as TaskRecord[],
  remoteSyncNotices: {} as Record<string, RemoteSyncNotice>,
  status: 'idle' as const,
  errorMessage: null as string | null,
};

/** Which remote change a re-read shows for one task. */
export function noticeKind(
  before: TaskRecord | undefined,
  after: TaskRecord | undefined,
): RemoteSyncNotice['kind'] | null {
  if (!before) return null;
  if (!after) return 'deleted';
  if (before.status !== 'completed' && after.status === 'completed') return 'completed';
  const fields: Array<keyof TaskRecord> = [
    'status',
    'taskName',
    'description',
    'dueDate',
    'completedAt',
    'lastUpdateTime',
  ];
  return fields.some((field) => before[field] !== after[field]) ? 'updated' : null;
}

const matchesRoom = (task: TaskRecord, roomId: string) =>
  task.id === roomId || task.taskRoomId === roomId;

/** A re-read list, where the members not read this time are those known before. */
function withKnownMembers(
  before: readonly TaskRecord[],
  after: TaskRecord[],
  read: readonly string[],
): TaskRecord[] {
  const known = new Map(before.map((task) => [task.id, task.members]));
  return after.map((task) =>
    read.includes(task.id) ? task : { ...task, members: known.get(task.id) ?? [] },
  );
}

export function createTaskStore(deps: TaskStoreDeps) {
  let generation = 0;
  let inflight: Promise<void> | null = null;
  let listeners = 0;
  let unsubscribe: (() => void) | null = null;
  let membersShown: string | null = null;
  const pushWork = createRunningWork();
  let readAgain = false;
  // Local changes, numbered, by task id (one entry per task, so the map stays as small as the
  // list). A list read that began before a task's change keeps the store's version of that task,
  // present or gone: a slow read does not bring back a task just archived or undo a completion.
  let changes = 0;
  const changedAt = new Map<string, number>();
  const touch = (...ids: string[]) => {
    for (const id of ids) changedAt.set(id, ++changes);
  };

  return create<TaskStoreState>()((set, get) => {
    /** A list read that began at change `from`, with the tasks changed since as the store has them. */
    const settled = (read: TaskRecord[], from: number): TaskRecord[] => {
      const newer = new Set([...changedAt].filter(([, at]) => at > from).map(([id]) => id));
      if (newer.size === 0) return read;
      const current = new Map(get().tasks.map((task) => [task.id, task]));
      const readIds = new Set(read.map((task) => task.id));
      const kept = read.flatMap((task) => {
        if (!newer.has(task.id)) return [task];
        const local = current.get(task.id);
        return local ? [local] : [];
      });
      const added = [...newer].flatMap((id) => {
        const local = current.get(id);
        return local && !readIds.has(id) ? [local] : [];
      });
      return [...added, ...kept];
    };
    const touchRoom = (roomId: string) =>
      touch(
        ...get()
          .tasks.filter((task) => matchesRoom(task, roomId))
          .map((task) => task.id),
      );
    const replace = (task: TaskRecord | null | undefined) => {
      if (!task) return;
      touch(task.id);
      set({ tasks: get().tasks.map((t) => (t.id === task.id ? { ...t, ...task } : t)) });
    };
    const fail = (error: unknown, fallback: string): never => {
      const message = messageOf(error, fallback);
      set({ status: 'error', errorMessage: message });
      throw error instanceof Error ? error : new Error(message);
    };
    const guarded = async (run: () => Promise<void>, fallback = LOAD_FAILED) => {
      try {
        await run();
      } catch (error) {
        fail(error, fallback);
      }
    };

    const applyPush = async (push: TaskPush) => {
      const facade = deps.facade();
      if (push.kind === 'ownerTransfer') {
        touchRoom(push.roomId);
        set({
          tasks: get().tasks.map((task) =>
            matchesRoom(task, push.roomId)
              ? {
                  ...task,
                  ownerId: push.memberId,
                  members: task.members.map((m) => ({
                    ...m,
                    role: m.id === push.memberId ? 'owner' : 'member',
                    status: m.id === push.memberId ? undefined : m.status,
                  })),
                }
              : task,
          ),
        });
        replace(await facade.applyOwnerTransferNotice(push));
        return;
      }
      if (push.kind === 'message') {
        touchRoom(push.roomId);
        set({
          tasks: get().tasks.map((task) =>
            matchesRoom(task, push.roomId)
              ? {
                  ...task,
                  lastMessage: push.preview,
                  lastMessageRaw: push.rawContent,
                  lastUpdateTime: push.sendTime,
                  unreadCount: push.roomUnreadCount ?? task.unreadCount + 1,
                }
              : task,
          ),
        });
        const stored = await facade.applySocketMessageSnapshot(push);
        replace(stored);
        // the badge is the local total of tasks that are not archived, whatever the push counted
        if (stored) await facade.publishUnreadTotal();
        return;
      }
      const named = new Set(push.ids);
      const touched = get().tasks.filter((task) =>
        [task.id, task.taskRoomId, task.customerRoomId, task.relatedChatRoomId].some(
          (id) => id && named.has(id),
        ),
      );
      for (const task of touched) await get().syncTaskFromRemote(task.id);
    };

    /**
     * The list re-read with the members of the shown task only; the answer, once taken, keeps the
     * members the store knows of the others.
     */
    const reread = async () => {
      const read = membersShown ? [membersShown] : [];
      const tasks = await deps.facade().listTasks({ membersOf: read });
      return () => withKnownMembers(get().tasks, tasks, read);
    };

    const onPush = (push: TaskPush) => {
      void pushWork.track(
        applyPush(push).catch((error: unknown) => log.warn('task push not applied', error)),
      );
    };

    return {
      ...INITIAL,

      loadTasks() {
        // a load asked for while one reads may follow a write that read did not see
        if (inflight) {
          readAgain = true;
          return inflight;
        }
        const started = generation;
        set({ status: 'loading', errorMessage: null });
        const readUntilSeen = async () => {
          for (;;) {
            readAgain = false;
            const from = changes;
            const answer = await reread();
            if (started !== generation) return;
            set({ tasks: settled(answer(), from), status: 'success' });
            // ends in the same step as the check, so no later ask can join a finished load
            if (!readAgain) {
              if (inflight === run) inflight = null;
              return;
            }
          }
        };
        const run = readUntilSeen()
          .catch((error: unknown) => {
            if (started === generation) {
              set({ status: 'error', errorMessage: messageOf(error, LOAD_FAILED) });
            }
          })
          .finally(() => {
            if (inflight === run) inflight = null;
          });
        inflight = run;
        return run;
      },

      showMembersOf(taskId) {
        membersShown = taskId;
        if (!taskId) return;
        const started = generation;
        deps
          .facade()
          .getTask(taskId)
          .then((task) => {
            if (started === generation) replace(task);
          })
          .catch((error: unknown) => log.warn('task members not read', { taskId }, error));
      },

      setTasks: (tasks) => set({ tasks }),

      async addTask(input) {
        try {
          const created = await deps.facade().createTask({
            ...input,
            taskName: input.taskName?.trim() ? input.taskName : DEFAULT_TASK_NAME,
            customerRoomId: input.customerRoomId ?? input.relatedChatRoomId,
          });
          touch(created.id);
          set({ tasks: [created, ...get().tasks.filter((t) => t.id !== created.id)] });
          return created;
        } catch (error) {
          return fail(error, LOAD_FAILED);
        }
      },

      addTaskMembers: (taskId, members) =>
        guarded(async () => replace(await deps.facade().addMembers(taskId, members))),

      removeTaskMember: (taskId, memberId) =>
        guarded(async () => replace(await deps.facade().removeMember(taskId, memberId))),

      transferTaskOwner: (taskId, memberId) =>
        guarded(async () => replace(await deps.facade().transferOwner(taskId, memberId))),

      updateTask: (taskId, patch) =>
        guarded(async () => replace(await deps.facade().updateTask(taskId, patch))),

      deleteTask: (taskId) =>
        guarded(async () => {
          await deps.facade().deleteTask(taskId);
          touch(taskId);
          set({ tasks: get().tasks.filter((t) => t.id !== taskId) });
        }),

      markTaskAsRead: (taskId) =>
        guarded(async () => {
          await deps.facade().markTaskAsRead(taskId);
          touch(taskId);
          set({ tasks: get().tasks.map((t) => (t.id === taskId ? { ...t, unreadCount: 0 } : t)) });
        }),

      togglePin: (taskId) => guarded(async () => replace(await deps.facade().togglePin(taskId))),

      async toggleComplete(taskId) {
        const task = get().tasks.find((t) => t.id === taskId);
        if (task?.status === 'completed') {
          await get().updateTask(taskId, { status: 'in_progress' });
        } else {
          await guarded(async () => replace(await deps.facade().completeTask(taskId)));
        }
      },

      async refreshFromServer() {
        try {
          await deps.refresh();
        } catch (error) {
          set({ status: 'error', errorMessage: messageOf(error, REFRESH_FAILED) });
          return;
        }
        await get().loadTasks();
      },

      async syncTaskFromRemote(taskId) {
        const before = get().tasks.find((t) => t.id === taskId);
        try {
          await deps.refresh();
          const started = generation;
          const from = changes;
          const answer = await reread();
          if (started !== generation) return;
          const tasks = settled(answer(), from);
          const after = tasks.find((t) => t.id === taskId);
          const kind = noticeKind(before, after);
          set({
            tasks,
            status: 'success',
            remoteSyncNotices: kind
              ? { ...get().remoteSyncNotices, [taskId]: { kind, updatedAt: deps.now() } }
              : get().remoteSyncNotices,
          });
        } catch (error) {
          set({ status: 'error', errorMessage: messageOf(error, REMOTE_SYNC_FAILED) });
        }
      },

      clearRemoteSyncNotice(taskId) {
        const rest = { ...get().remoteSyncNotices };
        delete rest[taskId];
        set({ remoteSyncNotices: rest });
      },

      resetForScopeChange() {
        generation += 1;
        inflight = null;
        readAgain = false;
        changedAt.clear();
        set({ ...INITIAL });
      },

      startRealtimeSync() {
        listeners += 1;
        if (listeners === 1) unsubscribe = deps.subscribe(onPush);
      },

      stopRealtimeSync() {
        if (listeners === 0) return;
        listeners -= 1;
        if (listeners === 0) {
          unsubscribe?.();
          unsubscribe = null;
        }
      },

      whenPushesApplied: () => pushWork.whenIdle(),
    };
  });
}

export const useTaskStore = createTaskStore({
  facade: taskRepository,
  refresh: () => refreshSessionTasks(),
  subscribe: (handler) => subscribeTaskPushes(pagePushes, handler),
  now: Date.now,
});
