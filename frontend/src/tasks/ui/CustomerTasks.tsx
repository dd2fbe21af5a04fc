// A customer's tasks outside the tasks route: the card that floats over a service room's
// messages (the first three, "查看更多" past them) and the customer's full task list (the
// customer profile's tasks tab). A task opens on the tasks route.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { buildViewPath } from '@/host/views';
import { dateTimeText, isOverdue } from '../boardRules';
import { customerTasksOf, shortDueText, type CustomerOfTasks } from '../customerTasks';
import { useTaskStore } from '../taskStore';
import type { TaskRecord } from '../taskTypes';

export const CARD_TASKS = 3;
export const CARD_WIDTH = 360;
/** How much lower the message list starts under the card. */
export const CARD_OFFSET = 80;

/** The customer's tasks from the task store, read from the database when nothing was read yet. */
export function useCustomerTasks(customer: CustomerOfTasks): TaskRecord[] {
  const tasks = useTaskStore((state) => state.tasks);
  const { roomId, customerId } = customer;
  const known = Boolean(roomId || customerId);
  useEffect(() => {
    const store = useTaskStore.getState();
    if (known && store.status === 'idle') store.loadTasks().catch(() => undefined);
  }, [known]);
  return useMemo(() => customerTasksOf(tasks, { roomId, customerId }), [tasks, roomId, customerId]);
}

function useOpenTask() {
  const navigate = useNavigate();
  return (task: TaskRecord) => navigate(buildViewPath('tasks', { taskId: task.id }));
}

function TaskLine({ task, onOpen }: { task: TaskRecord; onOpen(): void }) {
  const { t } = useTranslation('tasks');
  const archived = task.status === 'Delete';
  const urgent = isOverdue(task, Date.now());
  let side: string | null = null;
  if (archived) side = t('customer.archived');
  else if (task.unreadCount > 0) side = String(task.unreadCount);
  else if (task.dueDate !== undefined) side = shortDueText(task.dueDate, Date.now());
  return (
    <li>
      <button
        type="button"
        onClick={onOpen}
        data-testid="customer-task"
        data-task-id={task.id}
        data-urgent={urgent || undefined}
        className="flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-slate-100"
      >
        <span className={`truncate ${archived ? 'text-slate-400' : ''}`}>{task.taskName}</span>
        {side !== null && (
          <span
            data-testid="customer-task-side"
            className={`ml-auto shrink-0 text-xs ${
              !archived && task.unreadCount > 0
                ? 'rounded-full bg-red-500 px-1.5 text-white'
                : urgent
                  ? 'font-medium text-red-600'
                  : 'text-slate-500'
            }`}
          >
            {side}
          </span>
        )}
      </button>
    </li>
  );
}

export interface CustomerTaskCardProps {
  tasks: readonly TaskRecord[];
  /** "查看更多": the customer's full list. */
  onShowAll(): void;
}

/** The card over a service room's messages; nothing when the customer has no task. */
export function CustomerTaskCard({ tasks, onShowAll }: CustomerTaskCardProps) {
  const { t } = useTranslation('tasks');
  const [expanded, setExpanded] = useState(false);
  const open = useOpenTask();
  if (tasks.length === 0) return null;
  return (
    <section
      data-testid="customer-task-card"
      className="absolute right-2 top-2 z-10 rounded-lg border bg-white shadow"
      style={{ width: CARD_WIDTH }}
    >
      <button
        type="button"
        aria-expanded={expanded}
        onClick={() => setExpanded(!expanded)}
        className="flex w-full items-center justify-between px-3 py-2 text-sm font-medium"
      >
        {t('customer.cardTitle', { count: tasks.length })}
        <span aria-hidden>{expanded ? '▴' : '▾'}</span>
      </button>
      {expanded && (
        <div className="border-t px-1 pb-2">
          <ul>
            {tasks.slice(0, CARD_TASKS).map((task) => (
              <TaskLine key={task.id} task={task} onOpen={() => open(task)} />
            ))}
          </ul>
          {tasks.length > CARD_TASKS && (
            <button type="button" onClick={onShowAll} className="px-2 text-xs text-sky-600">
              {t('customer.more')}
            </button>
          )}
        </div>
      )}
    </section>
  );
}

/** Every task of a customer, with its status and due date. */
export function CustomerTaskList(customer: CustomerOfTasks) {
  const { t } = useTranslation('tasks');
  const tasks = useCustomerTasks(customer);
  const open = useOpenTask();
  if (tasks.length === 0) return <p className="text-sm text-slate-500">{t('customer.empty')}</p>;
  return (
    <ul data-testid="customer-task-list" className="flex flex-col gap-1">
      {tasks.map((task) => (
        <li key={task.id} className="rounded border p-2">
          <button
            type="button"
            onClick={() => open(task)}
            data-testid="customer-task"
            data-task-id={task.id}
            className="flex w-full flex-col items-start gap-0.5 text-left text-sm"
          >
            <span className="font-medium">{task.taskName}</span>
            <span className="text-xs text-slate-500">
              {task.status === 'Delete'
                ? t('customer.archived')
                : t(`details.statuses.${isOverdue(task, Date.now()) ? 'overdue' : task.status}`)}
              {task.dueDate !== undefined &&
                ` · ${t('card.due', { date: dateTimeText(task.dueDate) })}`}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
