// The details panel of a task: fields, timeline, actions, members with the picker.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { buildViewPath } from '@/host/views';
import { SmallDialog } from '@/ui/SmallDialog';
import { dateTimeText, isOverdue } from '../boardRules';
import { pickerCandidates, type PickerKind } from '../memberPicker';
import { useTaskStore } from '../taskStore';
import { isAssistantId, type TaskMember, type TaskRecord } from '../taskTypes';

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

function Confirm({
  text,
  onConfirm,
  onClose,
}: {
  text: string | null;
  onConfirm(): void;
  onClose(): void;
}) {
  const { t } = useTranslation('tasks');
  return (
    <SmallDialog open={text !== null} title={t('details.confirm')} onClose={onClose}>
      <p className="text-sm">{text}</p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onClose} className="rounded border px-3 py-1">
          {t('details.cancel')}
        </button>
        <button
          type="button"
          onClick={() => {
            onClose();
            onConfirm();
          }}
          className="rounded bg-blue-600 px-3 py-1 text-white"
        >
          {t('details.confirm')}
        </button>
      </div>
    </SmallDialog>
  );
}

function MemberPicker({ task, onClose }: { task: TaskRecord | null; onClose(): void }) {
  const { t } = useTranslation('tasks');
  const [kind, setKind] = useState<PickerKind>('team');
  const [candidates, setCandidates] = useState<TaskMember[]>([]);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  useEffect(() => {
    if (!task) return;
    setChosen(new Set());
    pickerCandidates(task, kind)
      .then(setCandidates)
      .catch((error: unknown) => toast.error(errorText(error, t('picker.failed'))));
  }, [task, kind, t]);
  const toggle = (id: string) =>
    setChosen((set) => {
      const next = new Set(set);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const join = async () => {
    if (!task) return;
    try {
      await useTaskStore.getState().addTaskMembers(
        task.id,
        candidates.filter((c) => chosen.has(c.id)),
      );
      toast.success(t('picker.added'));
      onClose();
    } catch (error) {
      toast.error(errorText(error, t('picker.failed')));
    }
  };
  return (
    <SmallDialog open={task !== null} title={t('picker.title')} onClose={onClose}>
      <div className="flex gap-2 text-sm" role="tablist">
        {(['team', 'assistants'] as const).map((k) => (
          <button
            key={k}
            type="button"
            role="tab"
            aria-selected={kind === k}
            onClick={() => setKind(k)}
            className={kind === k ? 'font-semibold' : ''}
          >
            {t(`picker.${k}`)}
          </button>
        ))}
      </div>
      {candidates.length === 0 ? (
        <p className="text-sm text-slate-500">{t('picker.empty')}</p>
      ) : (
        <>
          <label className="text-sm">
            <input
              type="checkbox"
              checked={chosen.size === candidates.length}
              onChange={(e) =>
                setChosen(e.target.checked ? new Set(candidates.map((c) => c.id)) : new Set())
              }
            />{' '}
            {t('picker.selectAll')}
          </label>
          <ul className="flex max-h-60 flex-col gap-1 overflow-y-auto text-sm">
            {candidates.map((c) => (
              <li key={c.id}>
                <label>
                  <input type="checkbox" checked={chosen.has(c.id)} onChange={() => toggle(c.id)} />{' '}
                  {c.name || c.id}
                </label>
              </li>
            ))}
          </ul>
        </>
      )}
      <div className="flex items-center justify-end gap-2 text-sm">
        <span className="mr-auto text-slate-500">
          {t('picker.selected', { count: chosen.size })}
        </span>
        <button
          type="button"
          disabled={chosen.size === 0}
          onClick={() => void join()}
          className="rounded bg-blue-600 px-3 py-1 text-white disabled:opacity-50"
        >
          {t('picker.join')}
        </button>
      </div>
    </SmallDialog>
  );
}

export function TaskDetailsPanel({
  task,
  identities,
  onEdit,
  onArchived,
}: {
  task: TaskRecord;
  identities: Set<string>;
  onEdit(): void;
  onArchived(): void;
}) {
  const { t } = useTranslation('tasks');
  const navigate = useNavigate();
  const [tab, setTab] = useState<'info' | 'members'>('info');
  const [confirm, setConfirm] = useState<{ text: string; run(): Promise<void> } | null>(null);
  const [picking, setPicking] = useState(false);
  const overdue = isOverdue(task, Date.now());
  const owner = task.members.find((m) => m.role === 'owner' && !m.status);
  const iOwn = Boolean(owner && identities.has(owner.id));
  const live = task.members.filter((m) => !m.status);
  const store = useTaskStore.getState();

  const ask = (text: string, run: () => Promise<void>) => setConfirm({ text, run });
  const guarded = (run: () => Promise<void>, failure: string, success?: string) => async () => {
    try {
      await run();
      if (success) toast.success(success);
    } catch (error) {
      toast.error(errorText(error, failure));
    }
  };

  const row = (label: string, value: React.ReactNode) => (
    <div className="flex gap-2">
      <dt className="w-20 shrink-0 text-slate-500">{label}</dt>
      <dd className="min-w-0 break-words">{value}</dd>
    </div>
  );

  const memberRow = (m: TaskMember) => (
    <li key={m.id} className="flex items-center gap-2" data-testid="task-member">
      <span>{m.name || m.id}</span>
      <span className="text-xs text-slate-500">
        {isAssistantId(m.id)
          ? t('details.members.bot')
          : t(m.role === 'owner' ? 'details.members.ownerRole' : 'details.members.memberRole')}
      </span>
      {m.role !== 'owner' && !identities.has(m.id) && task.status !== 'completed' && (
        <button
          type="button"
          className="ml-auto text-xs underline"
          onClick={() =>
            ask(
              t('details.members.removeConfirm', { name: m.name || m.id }),
              guarded(
                () => store.removeTaskMember(task.id, m.id),
                t('details.members.failed'),
                t('details.members.removed'),
              ),
            )
          }
        >
          {t('details.members.remove')}
        </button>
      )}
      {iOwn && m.role !== 'owner' && !isAssistantId(m.id) && task.status !== 'completed' && (
        <button
          type="button"
          className="text-xs underline"
          onClick={() =>
            ask(
              t('details.members.transferConfirm', { name: m.name || m.id }),
              guarded(
                () => store.transferTaskOwner(task.id, m.id),
                t('details.members.failed'),
                t('details.members.transferred'),
              ),
            )
          }
        >
          {t('details.members.transfer')}
        </button>
      )}
    </li>
  );

  return (
    <aside
      aria-label={t('details.title')}
      className="flex w-80 flex-col gap-2 border-l p-2 text-sm"
    >
      <div role="tablist" className="flex gap-3">
        {(['info', 'members'] as const).map((k) => (
          <button
            key={k}
            type="button"
            role="tab"
            aria-selected={tab === k}
            onClick={() => setTab(k)}
            className={tab === k ? 'font-semibold' : ''}
          >
            {t(`details.tabs.${k}`)}
          </button>
        ))}
      </div>
      {tab === 'info' ? (
        <>
          <dl className="flex flex-col gap-1">
            {row(t('details.name'), task.taskName)}
            {row(t('details.description'), task.description || '-')}
            {row(t('details.owner'), task.ownerName || '-')}
            {row(
              t('details.status'),
              <span className={overdue ? 'text-red-600' : ''} data-testid="task-status">
                {t(
                  `details.statuses.${overdue ? 'overdue' : task.status === 'completed' ? 'completed' : 'in_progress'}`,
                )}
              </span>,
            )}
            {row(
              t('details.customer'),
              task.customerRoomId || task.relatedChatRoomId ? (
                <button
                  type="button"
                  className="underline"
                  onClick={() =>
                    navigate(
                      buildViewPath('messages', {
                        chatRoomId: task.customerRoomId || task.relatedChatRoomId,
                      }),
                    )
                  }
                >
                  {task.customerName || t('card.unknownCustomer')}
                </button>
              ) : (
                t('card.unknownCustomer')
              ),
            )}
            {row(t('details.dueDate'), dateTimeText(task.dueDate))}
            {task.status === 'completed' &&
              row(t('details.completedAt'), dateTimeText(task.completedAt))}
          </dl>
          <h3 className="font-semibold">{t('details.timeline')}</h3>
          <dl className="flex flex-col gap-1">
            {row(t('details.created'), dateTimeText(task.createdAt))}
            {row(t('details.updated'), dateTimeText(task.lastUpdateTime))}
          </dl>
          {task.status === 'in_progress' && (
            <div className="flex gap-2">
              <button
                type="button"
                className="rounded bg-blue-600 px-3 py-1 text-white"
                onClick={() =>
                  ask(
                    t('details.complete.confirm'),
                    guarded(
                      () => store.toggleComplete(task.id),
                      t('details.complete.error'),
                      t('details.complete.done'),
                    ),
                  )
                }
              >
                {t('details.complete.action')}
              </button>
              <button type="button" className="rounded border px-3 py-1" onClick={onEdit}>
                {t('details.edit')}
              </button>
            </div>
          )}
        </>
      ) : (
        <>
          <h3 className="font-semibold">{t('details.members.internal')}</h3>
          <ul className="flex flex-col gap-1">
            {live.filter((m) => !isAssistantId(m.id)).map(memberRow)}
          </ul>
          <h3 className="font-semibold">{t('details.members.assistants')}</h3>
          <ul className="flex flex-col gap-1">
            {live.filter((m) => isAssistantId(m.id)).map(memberRow)}
          </ul>
          {task.status !== 'completed' && (
            <button type="button" className="self-start underline" onClick={() => setPicking(true)}>
              {t('details.members.add')}
            </button>
          )}
          <button
            type="button"
            className="self-start text-red-600 underline"
            onClick={() => {
              if (task.status !== 'completed') {
                toast.error(t('details.archive.onlyCompleted'));
                return;
              }
              ask(
                t('details.archive.confirm'),
                guarded(
                  async () => {
                    await store.deleteTask(task.id);
                    onArchived();
                  },
                  t('details.archive.error'),
                  t('details.archive.done'),
                ),
              );
            }}
          >
            {t('details.archive.action')}
          </button>
        </>
      )}
      <Confirm
        text={confirm?.text ?? null}
        onConfirm={() => void confirm?.run()}
        onClose={() => setConfirm(null)}
      />
      <MemberPicker task={picking ? task : null} onClose={() => setPicking(false)} />
    </aside>
  );
}
