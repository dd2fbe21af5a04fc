// The task form (create and edit): name and description with code-point counters, and a due
// date picked as a day that ends at 23:59.
import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { SmallDialog } from '@/ui/SmallDialog';
import {
  clipCodePoints,
  codePoints,
  DESCRIPTION_LIMIT,
  NAME_LIMIT,
  pickerYears,
} from '../boardRules';
import { customerRoomChoices } from '../customerRooms';
import type { CreateTaskInput } from '../taskRepository';
import { useTaskStore } from '../taskStore';
import type { TaskRecord } from '../taskTypes';

interface DateParts {
  year: number;
  month: number;
  day: number;
}

const partsOf = (time: number | undefined): DateParts | null => {
  if (time === undefined) return null;
  const d = new Date(time);
  return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() };
};

const daysIn = (year: number, month: number) => new Date(year, month, 0).getDate();

export function TaskForm({
  open,
  task,
  initial,
  onClose,
  onSaved,
}: {
  open: boolean;
  /** The task being edited; a new one without. */
  task?: TaskRecord;
  initial?: Partial<CreateTaskInput>;
  onClose(): void;
  onSaved?(task: TaskRecord | null): void;
}) {
  const { t } = useTranslation('tasks');
  const notice = useTaskStore((s) => (task ? s.remoteSyncNotices[task.id] : undefined));
  const [name, setName] = useState(task?.taskName ?? initial?.taskName ?? '');
  const [description, setDescription] = useState(task?.description ?? initial?.description ?? '');
  const [due, setDue] = useState<DateParts | null>(partsOf(task?.dueDate ?? initial?.dueDate));
  const [busy, setBusy] = useState(false);
  const [roomId, setRoomId] = useState(initial?.relatedChatRoomId ?? '');
  const [rooms, setRooms] = useState<Array<{ id: string; name: string }>>([]);
  const choosesRoom = !task && !initial?.relatedChatRoomId;
  useEffect(() => {
    if (choosesRoom)
      void customerRoomChoices()
        .then(setRooms)
        .catch(() => setRooms([]));
  }, [choosesRoom]);
  const years = useMemo(() => pickerYears(Date.now()), []);
  const locked = Boolean(notice);
  const blank = !name.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (blank || locked || busy) return;
    const dueDate = due
      ? new Date(due.year, due.month - 1, due.day, 23, 59, 0, 0).getTime()
      : undefined;
    setBusy(true);
    try {
      const store = useTaskStore.getState();
      if (task) {
        await store.updateTask(task.id, { taskName: name, description, dueDate });
        toast.success(t('form.updated'));
        onSaved?.(useTaskStore.getState().tasks.find((x) => x.id === task.id) ?? null);
      } else {
        const room = rooms.find((r) => r.id === roomId);
        const created = await store.addTask({
          ...initial,
          ...(choosesRoom && room
            ? { relatedChatRoomId: room.id, customerRoomId: room.id, customerName: room.name }
            : {}),
          taskName: name,
          description,
          dueDate,
        });
        toast.success(t('form.created'));
        onSaved?.(created);
      }
      onClose();
    } catch (error) {
      toast.error(error instanceof Error && error.message ? error.message : t('form.saveFailed'));
    } finally {
      setBusy(false);
    }
  };

  const setPart = (part: keyof DateParts, value: string) => {
    if (value === '') return setDue(null);
    const now = new Date();
    const base = due ?? { year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate() };
    const next = { ...base, [part]: Number(value) };
    setDue({ ...next, day: Math.min(next.day, daysIn(next.year, next.month)) });
  };

  return (
    <SmallDialog
      open={open}
      title={t(task ? 'form.editTitle' : 'form.createTitle')}
      onClose={onClose}
    >
      <form
        onSubmit={submit}
        className="flex flex-col gap-3 text-sm"
        aria-label={t(task ? 'form.editTitle' : 'form.createTitle')}
      >
        {locked && (
          <p role="alert" className="rounded bg-amber-50 p-2 text-amber-800">
            {t('form.locked')}
          </p>
        )}
        <label className="flex flex-col gap-1">
          <span>{t('form.name')}</span>
          <input
            name="taskName"
            aria-label={t('form.name')}
            value={name}
            placeholder={t('form.namePlaceholder')}
            onChange={(e) => setName(clipCodePoints(e.target.value, NAME_LIMIT))}
            className="rounded border px-2 py-1"
          />
          <span className="self-end text-xs text-slate-500" data-testid="name-counter">
            {t('form.counter', { used: codePoints(name), max: NAME_LIMIT })}
          </span>
        </label>
        <label className="flex flex-col gap-1">
          <span>{t('form.description')}</span>
          <textarea
            name="taskDescription"
            aria-label={t('form.description')}
            value={description}
            rows={4}
            onChange={(e) => setDescription(clipCodePoints(e.target.value, DESCRIPTION_LIMIT))}
            className="rounded border px-2 py-1"
          />
          <span className="self-end text-xs text-slate-500">
            {t('form.counter', { used: codePoints(description), max: DESCRIPTION_LIMIT })}
          </span>
        </label>
        {choosesRoom && (
          <label className="flex flex-col gap-1">
            <span>{t('form.customer')}</span>
            <select
              name="taskRoom"
              value={roomId}
              onChange={(e) => setRoomId(e.target.value)}
              className="rounded border px-2 py-1"
            >
              <option value="">-</option>
              {rooms.map((r) => (
                <option key={r.id} value={r.id}>
                  {r.name}
                </option>
              ))}
            </select>
          </label>
        )}
        <fieldset className="flex flex-col gap-1">
          <legend>{t('form.dueDate')}</legend>
          <div className="flex gap-2">
            <select
              aria-label={t('form.year')}
              name="dueYear"
              value={due?.year ?? ''}
              onChange={(e) => setPart('year', e.target.value)}
            >
              <option value="">{t('form.noDueDate')}</option>
              {years.map((y) => (
                <option key={y} value={y}>
                  {y}
                </option>
              ))}
            </select>
            <select
              aria-label={t('form.month')}
              name="dueMonth"
              value={due?.month ?? ''}
              onChange={(e) => setPart('month', e.target.value)}
              disabled={!due}
            >
              {Array.from({ length: 12 }, (_, i) => (
                <option key={i + 1} value={i + 1}>
                  {i + 1}
                </option>
              ))}
            </select>
            <select
              aria-label={t('form.day')}
              name="dueDay"
              value={due?.day ?? ''}
              onChange={(e) => setPart('day', e.target.value)}
              disabled={!due}
            >
              {Array.from({ length: due ? daysIn(due.year, due.month) : 31 }, (_, i) => (
                <option key={i + 1} value={i + 1}>
                  {i + 1}
                </option>
              ))}
            </select>
          </div>
          {due && <span className="text-xs text-slate-500">{t('form.dueTime')}</span>}
        </fieldset>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className="rounded border px-3 py-1">
            {t('form.cancel')}
          </button>
          <button
            type="submit"
            disabled={blank || locked || busy}
            className="rounded bg-blue-600 px-3 py-1 text-white disabled:opacity-50"
          >
            {t('form.save')}
          </button>
        </div>
      </form>
    </SmallDialog>
  );
}
