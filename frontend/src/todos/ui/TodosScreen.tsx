// The memos route: the searchable list in two groups, the chosen memo in detail with its chat
// room, and the edit dialog. A memo may be passed in the navigation state ({todoId}).
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { buildViewPath } from '@/host/views';
import { VirtualRowList } from '@/chat/list/VirtualRowList';
import { roomListLine } from '@/chat/messages/previews';
import { placeholdersOf } from '@/chat/messages/usePlaceholders';
import { onDataSyncComplete } from '@/db/dataSyncEvent';
import { SearchPanel } from '@/search/ui/SearchPanel';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { useTenantStore } from '@/tenant/tenantStore';
import { reminderState, reminderText } from '../reminderRules';
import { TodoReopenRefused, type TodoRecord } from '../todoRepository';
import { useTodoStore } from '../todoStore';
import { TodoEditDialog, type TodoDraft } from './TodoDialog';
import { useTodoRoom, type TodoRoom } from './todoRoom';

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message && !(error instanceof TodoReopenRefused)
    ? error.message
    : fallback;

function ReminderLine({ todo }: { todo: TodoRecord }) {
  const { t } = useTranslation('todos');
  const state = reminderState(todo, Date.now());
  if (state === 'none')
    return <span className="text-xs text-slate-400">{t('view.noReminder')}</span>;
  return (
    <span
      data-testid="todo-reminder"
      data-state={state}
      className={`text-xs ${state === 'overdue' ? 'text-red-600' : 'text-blue-600'}`}
    >
      {reminderText(todo.reminderTime!)}
      {state === 'overdue' && ` ${t('view.overdue')}`}
    </span>
  );
}

/** Newest update first; open memos with a reminder first, the earliest first. */
export function todoGroups(todos: TodoRecord[], filter: string) {
  const needle = filter.trim().toLowerCase();
  const shown = needle ? todos.filter((t) => t.content.toLowerCase().includes(needle)) : todos;
  const open = shown
    .filter((t) => t.status !== 'completed')
    .sort((a, b) => {
      if ((a.reminderTime === undefined) !== (b.reminderTime === undefined))
        return a.reminderTime === undefined ? 1 : -1;
      if (
        a.reminderTime !== undefined &&
        b.reminderTime !== undefined &&
        a.reminderTime !== b.reminderTime
      ) {
        return a.reminderTime - b.reminderTime;
      }
      return b.updatedAt - a.updatedAt;
    });
  const done = shown
    .filter((t) => t.status === 'completed')
    .sort((a, b) => b.updatedAt - a.updatedAt);
  return { open, done };
}

/** A memo's room as its card and its detail name it: the room's name and its last message. */
function TodoRoomLine({ room }: { room: Extract<TodoRoom, { state: 'found' }> }) {
  const { t } = useTranslation('chat');
  const preview = room.lastMessage
    ? roomListLine(room.lastMessage, {
        placeholders: placeholdersOf(t),
        emptyText: '',
        ownIds: NO_IDS,
      })
    : '';
  return (
    <>
      <span>{room.name}</span>
      {preview && (
        <span className="line-clamp-1 text-xs text-slate-500" data-testid="todo-room-preview">
          {preview}
        </span>
      )}
    </>
  );
}
const NO_IDS: ReadonlySet<string> = new Set();

function TodoDetail({
  todo,
  asking,
  onAsk,
  onEdit,
  onToggle,
  onDelete,
}: {
  todo: TodoRecord;
  asking: boolean;
  onAsk(asking: boolean): void;
  onEdit(): void;
  onToggle(): void;
  onDelete(): void;
}) {
  const { t } = useTranslation('todos');
  const navigate = useNavigate();
  const room = useTodoRoom(todo.relatedChatRoomId);
  const setAsking = onAsk;
  return (
    <section
      aria-label={t('view.title')}
      className="flex min-w-0 flex-1 flex-col gap-3 p-4 text-sm"
    >
      <div
        className="max-h-60 overflow-y-auto whitespace-pre-wrap rounded border p-2"
        data-testid="todo-content"
      >
        {todo.content}
      </div>
      {todo.content.length > 400 && (
        <p className="text-xs text-slate-400">{t('view.scrollHint')}</p>
      )}
      <div className="flex gap-2">
        <button type="button" onClick={onToggle} className="rounded border px-3 py-1">
          {t(todo.status === 'completed' ? 'view.markInProgress' : 'view.markCompleted')}
        </button>
        <button type="button" onClick={onEdit} className="rounded border px-3 py-1">
          {t('view.edit')}
        </button>
        <button
          type="button"
          onClick={() => setAsking(true)}
          className="rounded border px-3 py-1 text-red-600"
        >
          {t('view.delete')}
        </button>
      </div>
      {asking && (
        <div
          role="alertdialog"
          aria-label={t('view.deleteConfirm')}
          className="rounded border bg-slate-50 p-2"
        >
          <p>{t('view.deleteConfirm')}</p>
          <div className="flex justify-end gap-2">
            <button type="button" onClick={() => setAsking(false)}>
              {t('view.cancel')}
            </button>
            <button
              type="button"
              className="font-semibold"
              onClick={() => {
                setAsking(false);
                onDelete();
              }}
            >
              {t('view.confirm')}
            </button>
          </div>
        </div>
      )}
      <div>
        <h3 className="font-semibold">{t('view.reminder')}</h3>
        <ReminderLine todo={todo} />
      </div>
      <div>
        <h3 className="font-semibold">{t('view.room')}</h3>
        {!todo.relatedChatRoomId && <p className="text-slate-500">{t('view.noRoom')}</p>}
        {todo.relatedChatRoomId && room.state === 'missing' && (
          <div data-testid="todo-room-missing">
            <p>{t('view.roomNotFound')}</p>
            <p className="text-xs text-slate-500">{t('view.roomMissing')}</p>
          </div>
        )}
        {room.state === 'found' && (
          <button
            type="button"
            data-testid="todo-room"
            onClick={() => navigate(buildViewPath('messages', { chatRoomId: room.id }))}
            className="flex flex-col items-start rounded border p-2 text-left"
          >
            <TodoRoomLine room={room} />
            {room.customer && (
              <span className="text-xs text-slate-500">{t('view.customerRoom')}</span>
            )}
          </button>
        )}
      </div>
    </section>
  );
}

/** A memo in the list: its content, its chat room, its reminder, and its menu. */
function TodoCard(props: {
  todo: TodoRecord;
  selected: boolean;
  onSelect(): void;
  onEdit(): void;
  onToggle(): void;
  onDelete(): void;
}) {
  const { t } = useTranslation('todos');
  const { todo } = props;
  const room = useTodoRoom(todo.relatedChatRoomId);
  const [menuOpen, setMenuOpen] = useState(false);
  const choose = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };
  return (
    <div data-testid="todo-card" data-todo-id={todo.id} className="relative">
      <button
        type="button"
        onClick={props.onSelect}
        className={`flex w-full flex-col items-start rounded border p-2 pr-8 text-left ${props.selected ? 'border-blue-500 bg-blue-50' : ''}`}
      >
        <span className="line-clamp-2 break-words">{todo.content}</span>
        {room.state === 'found' && (
          <span className="flex max-w-full flex-col text-xs" data-testid="todo-card-room">
            <TodoRoomLine room={room} />
          </span>
        )}
        <ReminderLine todo={todo} />
      </button>
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        aria-label={t('view.menu')}
        className="absolute right-1 top-1 rounded px-1.5 text-slate-500 hover:bg-slate-100"
        onClick={() => setMenuOpen((open) => !open)}
      >
        ⋯
      </button>
      {menuOpen && (
        <div
          role="menu"
          className="absolute right-1 top-7 z-10 flex flex-col rounded border bg-white py-1 text-sm shadow"
        >
          <button
            type="button"
            role="menuitem"
            className="px-3 py-1 text-left hover:bg-slate-100"
            onClick={choose(props.onEdit)}
          >
            {t('view.edit')}
          </button>
          <button
            type="button"
            role="menuitem"
            className="px-3 py-1 text-left hover:bg-slate-100"
            onClick={choose(props.onToggle)}
          >
            {t(todo.status === 'completed' ? 'view.markInProgress' : 'view.markCompleted')}
          </button>
          <button
            type="button"
            role="menuitem"
            className="px-3 py-1 text-left text-red-600 hover:bg-slate-100"
            onClick={choose(props.onDelete)}
          >
            {t('view.delete')}
          </button>
        </div>
      )}
    </div>
  );
}

/** A card's height before it is measured: up to two lines of text, the reminder and the gap. */
const ESTIMATED_CARD_HEIGHT = 64;

const todoKey = (todo: TodoRecord) => todo.id;
const estimatedCardHeight = () => ESTIMATED_CARD_HEIGHT;

export function TodosScreen() {
  const { t } = useTranslation('todos');
  const location = useLocation();
  const todos = useTodoStore((s) => s.todos);
  const errorMessage = useTodoStore((s) => s.errorMessage);
  const tenantId = useTenantStore((s) => s.context?.currentTenantId ?? null);
  const [filter, setFilter] = useState('');
  const [showDone, setShowDone] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(
    (location.state as { todoId?: string } | null)?.todoId ?? null,
  );
  const [dialog, setDialog] = useState<{ todo?: TodoRecord } | null>(null);
  const [askingDelete, setAskingDelete] = useState<string | null>(null);
  const { open, done } = useMemo(() => todoGroups(todos, filter), [todos, filter]);
  const selected = todos.find((todo) => todo.id === selectedId) ?? null;

  useEffect(() => {
    void useTodoStore.getState().loadTodos({ force: true });
    return onDataSyncComplete(() => void useTodoStore.getState().loadTodos({ force: true }));
  }, [tenantId]);

  useEffect(() => {
    const passed = (location.state as { todoId?: string } | null)?.todoId;
    if (passed) setSelectedId(passed);
  }, [location.state]);

  useEffect(() => {
    if (errorMessage) toast.error(errorMessage);
  }, [errorMessage]);

  const store = useTodoStore.getState();
  const save = async (draft: TodoDraft) => {
    const editing = dialog?.todo;
    try {
      if (editing) {
        await store.updateTodo(editing.id, {
          content: draft.content,
          reminderTime: draft.reminderTime,
        });
        toast.success(t('view.updated'));
      } else {
        const created = await store.createTodo(draft);
        setSelectedId(created.id);
        toast.success(t('view.created'));
      }
      setDialog(null);
    } catch (error) {
      toast.error(errorText(error, t('view.saveError')));
      throw error;
    }
  };
  const toggle = async (todo: TodoRecord) => {
    try {
      const result = await store.toggleStatus(todo.id, todo);
      toast.success(
        t(result.status === 'completed' ? 'view.markedCompleted' : 'view.markedInProgress'),
      );
    } catch (error) {
      toast.error(errorText(error, t('view.statusError')));
    }
  };
  const remove = async (todo: TodoRecord) => {
    try {
      await store.deleteTodo(todo.id);
      setSelectedId(null);
      toast.success(t('view.deleted'));
    } catch (error) {
      toast.error(errorText(error, t('view.deleteError')));
    }
  };

  const card = (todo: TodoRecord) => (
    <TodoCard
      todo={todo}
      selected={todo.id === selectedId}
      onSelect={() => setSelectedId(todo.id)}
      onEdit={() => setDialog({ todo })}
      onToggle={() => void toggle(todo)}
      onDelete={() => {
        setSelectedId(todo.id);
        setAskingDelete(todo.id);
      }}
    />
  );

  return (
    <div className="flex h-full min-h-0 flex-1">
      <section
        aria-label={t('view.title')}
        className="flex min-h-0 w-80 flex-col gap-2 border-r p-2 text-sm"
      >
        <div className="flex items-center gap-2">
          <h2 className="font-semibold">{t('view.title')}</h2>
          <button
            type="button"
            className="ml-auto underline"
            onClick={() => useSearchPanel.getState().open()}
          >
            {t('view.globalSearch')}
          </button>
          <button
            type="button"
            className="rounded bg-blue-600 px-2 text-white"
            onClick={() => setDialog({})}
          >
            {t('view.create')}
          </button>
        </div>
        <input
          aria-label={t('view.search')}
          placeholder={t('view.search')}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          className="rounded border px-2 py-1"
        />
        <h3 className="text-xs font-semibold text-slate-500">
          {t('view.inProgressGroup', { count: open.length })}
        </h3>
        <VirtualRowList
          items={open}
          keyOf={todoKey}
          estimate={estimatedCardHeight}
          className={open.length > 0 ? 'flex-1' : ''}
          rowClassName="pb-1"
          testId="open-todos"
          render={card}
        />
        <button
          type="button"
          aria-expanded={showDone}
          onClick={() => setShowDone((v) => !v)}
          className="self-start text-xs font-semibold text-slate-500"
        >
          {t('view.completedGroup', { count: done.length })}
        </button>
        {showDone && (
          <VirtualRowList
            items={done}
            keyOf={todoKey}
            estimate={estimatedCardHeight}
            className="max-h-[50%]"
            rowClassName="pb-1"
            testId="done-todos"
            render={card}
          />
        )}
      </section>
      {selected ? (
        <TodoDetail
          todo={selected}
          asking={askingDelete === selected.id}
          onAsk={(asking) => setAskingDelete(asking ? selected.id : null)}
          onEdit={() => setDialog({ todo: selected })}
          onToggle={() => void toggle(selected)}
          onDelete={() => void remove(selected)}
        />
      ) : (
        <p className="p-4 text-sm text-slate-500">
          {todos.length === 0 ? t('view.empty') : t('view.chooseOne')}
        </p>
      )}
      {dialog && (
        <TodoEditDialog todo={dialog.todo} onClose={() => setDialog(null)} onSave={save} />
      )}
      <SearchPanel />
    </div>
  );
}

export default TodosScreen;
