// The profile's tasks tab: every task whose customer is this customer, most recently changed
// first; a row opens the task in the tasks view.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { buildViewPath } from '@/app/views';
import { createLogger } from '@/lib/logger';
import { taskRepository } from '@/tasks/taskNamespace';
import type { TaskRecord } from '@/tasks/taskTypes';

const log = createLogger('CustomerTasks');

type Loaded = { tasks: TaskRecord[] } | { failed: true } | null;

/** The customer's tasks; `listTasks` reads the local task rows of the current tenant. */
export async function tasksOfCustomer(
  customerId: string,
  listTasks: () => Promise<TaskRecord[]> = () => taskRepository().listTasks(),
): Promise<TaskRecord[]> {
  const tasks = await listTasks();
  return tasks
    .filter((task) => task.customerId === customerId && task.status !== 'Delete')
    .sort((a, b) => b.lastUpdateTime - a.lastUpdateTime);
}

export function CustomerTasks({ customerId }: { customerId: string }) {
  const { t } = useTranslation('crm');
  const { t: taskText } = useTranslation('tasks');
  const navigate = useNavigate();
  const [loaded, setLoaded] = useState<Loaded>(null);
  useEffect(() => {
    let live = true;
    setLoaded(null);
    tasksOfCustomer(customerId)
      .then((tasks) => live && setLoaded({ tasks }))
      .catch((error: unknown) => {
        log.warn('customer tasks failed to load', { customerId, error: String(error) });
        if (live) setLoaded({ failed: true });
      });
    return () => {
      live = false;
    };
  }, [customerId]);

  if (!loaded)
    return <p className="text-xs text-slate-400">{t('profile.customerTasks.loading')}</p>;
  if ('failed' in loaded)
    return <p className="text-xs text-red-600">{t('profile.customerTasks.failed')}</p>;
  if (loaded.tasks.length === 0)
    return <p className="text-xs text-slate-400">{t('profile.customerTasks.empty')}</p>;
  return (
    <ul className="divide-y" aria-label={t('profile.tabs.tasks')} data-testid="customer-tasks">
      {loaded.tasks.map((task) => (
        <li key={task.id}>
          <button
            type="button"
            className="flex w-full items-center gap-2 py-2 text-left"
            onClick={() => navigate(buildViewPath('tasks', { taskId: task.id }))}
          >
            <span className="min-w-0 flex-1 truncate">{task.taskName}</span>
            <span className="text-xs text-slate-500">
              {taskText(`details.statuses.${task.status}`)}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
