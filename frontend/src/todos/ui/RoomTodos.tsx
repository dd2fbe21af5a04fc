// The memos of one chat room (the "備忘" tab of the room's filter panel) and the memo actions
// of the room's message menu. Every change tells the room through "lumo:chat-room-todos-updated".
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { todoRepository } from '../todoNamespace';
import { TodoReopenRefused, type TodoRecord } from '../todoRepository';
import { useTodoStore } from '../todoStore';
import { TodoDialog, TodoEditDialog, type TodoDraft } from './TodoDialog';

export const ROOM_TODOS_UPDATED = 'lumo:chat-room-todos-updated';

export function announceRoomTodos(roomId: string): void {
  window.dispatchEvent(new CustomEvent(ROOM_TODOS_UPDATED, { detail: { roomId } }));
}

/** The error's own text; a reopen the server refused shows the surface's text. */
const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message && !(error instanceof TodoReopenRefused)
    ? error.message
    : fallback;

/** The room's live memos, the most recently updated first, split by status. */
export async function roomTodos(
  roomId: string,
): Promise<{ open: TodoRecord[]; done: TodoRecord[] }> {
  const all = (await todoRepository().listTodos())
    .filter((t) => t.relatedChatRoomId === roomId && t.deleteTime === undefined)
    .sort((a, b) => b.updatedAt - a.updatedAt);
  return {
    open: all.filter((t) => t.status !== 'completed'),
    done: all.filter((t) => t.status === 'completed'),
  };
}

export interface RoomTodoContext {
  roomId: string;
  customerId?: string;
}

/** The actions of the room memos, with their toasts and the room event. */
export function useRoomTodoActions(room: RoomTodoContext) {
  const { t } = useTranslation('chat');
  const store = useTodoStore.getState();
  const done = (todo: { relatedChatRoomId?: string } | null) =>
    announceRoomTodos(todo?.relatedChatRoomId || room.roomId);
  return {
    async create(draft: TodoDraft, messageId?: string) {
      try {
        const todo = await store.createTodo({
          content: draft.content,
          reminderTime: draft.reminderTime,
          relatedChatRoomId: room.roomId,
          relatedClientId: room.customerId,
          relatedMessageId: messageId,
        });
        toast.success(t('filter.messages.todoCreated'));
        done(todo);
      } catch (error) {
        toast.error(errorText(error, t('filter.messages.createTodoFailed')));
        throw error;
      }
    },
    async update(todo: TodoRecord, draft: TodoDraft) {
      try {
        done(
          await store.updateTodo(todo.id, {
            content: draft.content,
            reminderTime: draft.reminderTime,
          }),
        );
        toast.success(t('filter.messages.todoUpdated'));
      } catch (error) {
        toast.error(errorText(error, t('filter.messages.updateTodoFailed')));
        throw error;
      }
    },
    async toggle(todo: TodoRecord) {
      try {
        const result = await store.toggleStatus(todo.id, todo);
        toast.success(
          t(
            result.status === 'completed'
              ? 'filter.messages.todoCompleted'
              : 'filter.messages.todoRestored',
          ),
        );
        done(result);
      } catch {
        toast.error(t('filter.messages.updateTodoStatusFailed'));
      }
    },
    /** True after a deletion; false on failure. */
    async remove(todo: TodoRecord): Promise<boolean> {
      try {
        await store.deleteTodo(todo.id);
        toast.success(t('filter.messages.todoDeleted'));
        done(todo);
        return true;
      } catch (error) {
        toast.error(errorText(error, t('filter.messages.deleteTodoFailed')));
        return false;
      }
    },
  };
}

/** The message menu's "create memo": the dialog for one message of the room. */
export function CreateMemoFromMessage({
  room,
  messageId,
  text,
  onClose,
}: {
  room: RoomTodoContext;
  messageId: string;
  text: string;
  onClose(): void;
}) {
  const actions = useRoomTodoActions(room);
  return (
    <TodoDialog
      open
      initial={{ content: text }}
      onClose={onClose}
      onSave={async (draft) => {
        await actions.create(draft, messageId);
        onClose();
      }}
    />
  );
}

export function RoomTodosTab({ room }: { room: RoomTodoContext }) {
  const { t } = useTranslation('chat');
  const [lists, setLists] = useState<{ open: TodoRecord[]; done: TodoRecord[] }>({
    open: [],
    done: [],
  });
  const [dialog, setDialog] = useState<{ todo?: TodoRecord } | null>(null);
  const actions = useRoomTodoActions(room);
  const reload = useCallback(() => {
    void roomTodos(room.roomId).then(setLists);
  }, [room.roomId]);

  useEffect(() => {
    reload();
    const onUpdated = (event: Event) => {
      if ((event as CustomEvent<{ roomId?: string }>).detail?.roomId === room.roomId) reload();
    };
    window.addEventListener(ROOM_TODOS_UPDATED, onUpdated);
    return () => window.removeEventListener(ROOM_TODOS_UPDATED, onUpdated);
  }, [reload, room.roomId]);

  const row = (todo: TodoRecord) => (
    <li key={todo.id} className="flex items-center gap-2" data-testid="room-todo">
      <input
        type="checkbox"
        checked={todo.status === 'completed'}
        onChange={() => void actions.toggle(todo)}
        aria-label={todo.content}
      />
      <button
        type="button"
        className="flex-1 truncate text-left"
        onClick={() => setDialog({ todo })}
      >
        {todo.content}
      </button>
      <button
        type="button"
        className="text-xs text-red-600"
        onClick={() => void actions.remove(todo)}
      >
        ×
      </button>
    </li>
  );

  return (
    <section aria-label={t('filter.messages.todosTab')} className="flex flex-col gap-2 text-sm">
      <button type="button" className="self-start underline" onClick={() => setDialog({})}>
        {t('filter.messages.createTodo')}
      </button>
      {lists.open.length + lists.done.length === 0 && (
        <p className="text-slate-500">{t('filter.messages.noTodos')}</p>
      )}
      {lists.open.length > 0 && (
        <h3 className="text-xs font-semibold">{t('filter.messages.todosInProgress')}</h3>
      )}
      <ul>{lists.open.map(row)}</ul>
      {lists.done.length > 0 && (
        <h3 className="text-xs font-semibold">{t('filter.messages.todosCompleted')}</h3>
      )}
      <ul>{lists.done.map(row)}</ul>
      {dialog && (
        <TodoEditDialog
          todo={dialog.todo}
          onClose={() => setDialog(null)}
          onSave={async (draft) => {
            if (dialog.todo) await actions.update(dialog.todo, draft);
            else await actions.create(draft);
            setDialog(null);
            reload();
          }}
        />
      )}
    </section>
  );
}
