// The task board: the owner filter, open tasks in their order, the collapsed completed group,
// and a card per task with its menu. Both columns are windowed: only the cards in view mount.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { VirtualRowList } from '@/chat/list/VirtualRowList';
import {
  boardGroups,
  dateTimeText,
  filterByOwner,
  isOverdue,
  type OwnerFilter,
} from '../boardRules';
import { useTaskStore } from '../taskStore';
import type { TaskRecord } from '../taskTypes';

function TaskCard({
  task,
  selected,
  onOpen,
  onEdit,
}: {
  task: TaskRecord;
  selected: boolean;
  onOpen(): void;
  onEdit(): void;
}) {
  const { t } = useTranslation('tasks');
  const [menu, setMenu] = useState(false);
  const overdue = isOverdue(task, Date.now());
  const act = (run: () => Promise<void>) => () => {
    setMenu(false);
    run().catch((error: unknown) =>
      toast.error(error instanceof Error ? error.message : String(error)),
    );
  };
  const store = useTaskStore.getState();
  return (
    <div
      data-testid="task-card"
      data-task-id={task.id}
      className={`relative rounded border p-2 ${selected ? 'border-blue-500 bg-blue-50' : 'bg-white'}`}
    >
      <button
        type="button"
        onClick={onOpen}
        className="flex w-full flex-col items-start gap-1 text-left"
      >
        <span className="flex w-full items-center gap-2 font-medium">
          <span className="truncate" data-testid="task-name">
            {task.taskName}
          </span>
          {task.unreadCount > 0 && (
            <span
              data-testid="task-unread"
              className="ml-auto rounded-full bg-red-500 px-1.5 text-xs text-white"
            >
              {task.unreadCount}
            </span>
          )}
        </span>
        <span className="text-xs text-slate-600">
          {task.customerName || t('card.unknownCustomer')}
        </span>
        <span className="text-xs text-slate-600">{task.ownerName || t('card.noOwner')}</span>
        {task.dueDate !== undefined && (
          <span
            data-testid="task-due"
            className={`text-xs ${overdue ? 'text-red-600' : 'text-slate-500'}`}
          >
            {t('card.due', { date: dateTimeText(task.dueDate) })}
          </span>
        )}
        <span className="w-full truncate text-xs text-slate-500">
          {task.lastMessage || t('card.noMessage')}
        </span>
      </button>
      <button
        type="button"
        aria-label={t('card.menu')}
        onClick={() => setMenu((v) => !v)}
        className="absolute right-1 top-6 px-1 text-slate-500"
      >
        ⋯
      </button>
      {menu && (
        <ul
          role="menu"
          className="absolute right-1 top-12 z-10 flex flex-col rounded border bg-white text-sm shadow"
        >
          {[
            {
              label: task.isPinned ? 'card.unpin' : 'card.pin',
              run: () => store.togglePin(task.id),
            },
            {
              label: task.status === 'completed' ? 'card.reopen' : 'card.complete',
              run: () => store.toggleComplete(task.id),
            },
            { label: 'card.edit', run: async () => onEdit() },
            { label: 'card.delete', run: () => store.deleteTask(task.id) },
          ].map((item) => (
            <li key={item.label} role="menuitem">
              <button type="button" className="px-3 py-1" onClick={act(item.run)}>
                {t(item.label)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** A card's height before it is measured: five lines, four without a due date, and the gap. */
const estimatedCardHeight = (task: TaskRecord | undefined) =>
  task?.dueDate !== undefined ? 130 : 110;

const taskKey = (task: TaskRecord) => task.id;

export function TaskBoard({
  me,
  selectedId,
  onOpen,
  onEdit,
  onCreate,
  onSearch,
}: {
  me: string | null;
  selectedId: string | null;
  onOpen(task: TaskRecord): void;
  onEdit(task: TaskRecord): void;
  onCreate(): void;
  onSearch(): void;
}) {
  const { t } = useTranslation('tasks');
  const tasks = useTaskStore((s) => s.tasks);
  const status = useTaskStore((s) => s.status);
  const [filter, setFilter] = useState<OwnerFilter>('all');
  const [showDone, setShowDone] = useState(false);
  const { open, done } = useMemo(
    () => boardGroups(filterByOwner(tasks, filter, me)),
    [tasks, filter, me],
  );
  const card = (task: TaskRecord) => (
    <TaskCard
      task={task}
      selected={task.id === selectedId}
      onOpen={() => onOpen(task)}
      onEdit={() => onEdit(task)}
    />
  );
  return (
    <section
      aria-label={t('board.title')}
      className="flex min-h-0 w-80 flex-col gap-2 border-r p-2"
    >
      <div className="flex items-center gap-2">
        <h2 className="font-semibold">{t('board.title')}</h2>
        <select
          aria-label={t('board.filter.all')}
          value={filter}
          onChange={(e) => setFilter(e.target.value as OwnerFilter)}
          className="ml-auto text-sm"
        >
          {(['all', 'mine', 'others'] as const).map((f) => (
            <option key={f} value={f}>
              {t(`board.filter.${f}`)}
            </option>
          ))}
        </select>
        <button type="button" onClick={onSearch} className="text-sm underline">
          {t('board.search')}
        </button>
        <button
          type="button"
          onClick={onCreate}
          className="rounded bg-blue-600 px-2 text-sm text-white"
        >
          {t('board.create')}
        </button>
      </div>
      {status === 'loading' && tasks.length === 0 && (
        <p className="text-sm">{t('board.loading')}</p>
      )}
      <VirtualRowList
        items={open}
        keyOf={taskKey}
        estimate={estimatedCardHeight}
        className={open.length > 0 ? 'flex-1' : ''}
        rowClassName="pb-2"
        testId="open-tasks"
        render={card}
      />
      {open.length === 0 && done.length === 0 && status !== 'loading' && (
        <p className="text-sm text-slate-500">{t('board.empty')}</p>
      )}
      {done.length > 0 && (
        <div className="flex max-h-[50%] min-h-0 flex-col">
          <button
            type="button"
            aria-expanded={showDone}
            onClick={() => setShowDone((v) => !v)}
            className="self-start text-sm"
          >
            {t('board.completedGroup', { count: done.length })}
          </button>
          {showDone && (
            <VirtualRowList
              items={done}
              keyOf={taskKey}
              estimate={estimatedCardHeight}
              className="mt-2 flex-1"
              rowClassName="pb-2"
              testId="done-tasks"
              render={card}
            />
          )}
        </div>
      )}
    </section>
  );
}
