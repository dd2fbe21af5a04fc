// The memo edit dialog (create and edit; the chat's memo action uses it too): the content and a
// reminder picked from the presets or as a custom date and time.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { SmallDialog } from '@/ui/SmallDialog';
import { applyPreset, PRESET_MINUTES, presetOf, type ReminderPreset } from '../reminderRules';

export interface TodoDraft {
  content: string;
  reminderTime?: number;
}

const pad = (n: number) => String(n).padStart(2, '0');
const dateValue = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const timeValue = (t: number) => {
  const d = new Date(t);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

const PRESETS: ReminderPreset[] = ['none', '10m', '1h', '1d', '1w', '1M', 'custom'];

export function TodoDialog({
  open,
  initial,
  editing,
  onClose,
  onSave,
}: {
  open: boolean;
  initial?: TodoDraft;
  editing?: boolean;
  onClose(): void;
  /** Saves the trimmed content and the reminder; the dialog stays open when it throws. */
  onSave(draft: TodoDraft): Promise<void>;
}) {
  const { t } = useTranslation('todos');
  const [content, setContent] = useState(initial?.content ?? '');
  const [reminder, setReminder] = useState<number | undefined>(initial?.reminderTime);
  const [custom, setCustom] = useState(presetOf(initial?.reminderTime, Date.now()) === 'custom');
  const [busy, setBusy] = useState(false);
  const preset: ReminderPreset = custom ? 'custom' : presetOf(reminder, Date.now());

  const choose = (next: ReminderPreset) => {
    if (next === 'none') {
      setCustom(false);
      setReminder(undefined);
    } else if (next === 'custom') {
      setCustom(true);
      setReminder((r) => r ?? Date.now() + 60 * 60_000);
    } else {
      setCustom(false);
      setReminder((r) => applyPreset(next as keyof typeof PRESET_MINUTES, r, Date.now()));
    }
  };

  const setCustomPart = (date: string, time: string) => {
    const [y, m, d] = date.split('-').map(Number);
    const [h, min] = time.split(':').map(Number);
    if (!y || !m || !d || h === undefined || min === undefined) return;
    setReminder(new Date(y, m - 1, d, h, min, 0, 0).getTime());
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const text = content.trim();
    if (!text || busy) return;
    setBusy(true);
    try {
      await onSave({ content: text, reminderTime: reminder });
    } catch {
      // the caller toasts the failure; the dialog keeps what was typed
    } finally {
      setBusy(false);
    }
  };

  return (
    <SmallDialog
      open={open}
      title={t(editing ? 'dialog.editTitle' : 'dialog.createTitle')}
      onClose={onClose}
    >
      <form onSubmit={submit} className="flex flex-col gap-3 text-sm">
        <label className="flex flex-col gap-1">
          <span>{t('dialog.content')}</span>
          <textarea
            name="todoContent"
            rows={4}
            value={content}
            placeholder={t('dialog.contentPlaceholder')}
            onChange={(e) => setContent(e.target.value)}
            className="rounded border px-2 py-1"
          />
        </label>
        <fieldset className="flex flex-col gap-1">
          <legend>{t('dialog.reminder')}</legend>
          <div className="flex flex-wrap gap-1" role="radiogroup">
            {PRESETS.map((p) => (
              <button
                key={p}
                type="button"
                role="radio"
                aria-checked={preset === p}
                onClick={() => choose(p)}
                className={`rounded border px-2 ${preset === p ? 'border-blue-600 bg-blue-50' : ''}`}
              >
                {t(`dialog.presets.${p}`)}
              </button>
            ))}
          </div>
          {reminder !== undefined && (
            <div className="flex gap-2">
              <input
                type="date"
                aria-label={t('dialog.date')}
                value={dateValue(reminder)}
                onChange={(e) => {
                  setCustom(true);
                  setCustomPart(e.target.value, timeValue(reminder));
                }}
              />
              <input
                type="time"
                aria-label={t('dialog.time')}
                value={timeValue(reminder)}
                onChange={(e) => {
                  setCustom(true);
                  setCustomPart(dateValue(reminder), e.target.value);
                }}
              />
            </div>
          )}
        </fieldset>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className="rounded border px-3 py-1">
            {t('dialog.cancel')}
          </button>
          <button
            type="submit"
            disabled={!content.trim() || busy}
            className="rounded bg-blue-600 px-3 py-1 text-white disabled:opacity-50"
          >
            {t('dialog.save')}
          </button>
        </div>
      </form>
    </SmallDialog>
  );
}

/** The dialog for a new memo, or for editing `todo`. */
export function TodoEditDialog({
  todo,
  onClose,
  onSave,
}: {
  todo?: TodoDraft & { id: string };
  onClose(): void;
  onSave(draft: TodoDraft): Promise<void>;
}) {
  return (
    <TodoDialog
      open
      editing={Boolean(todo)}
      initial={todo ? { content: todo.content, reminderTime: todo.reminderTime } : undefined}
      onClose={onClose}
      onSave={onSave}
    />
  );
}
