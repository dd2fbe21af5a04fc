// Ending a service: anonymous customers get the short confirmation; others the memo dialog with
// a reminder, the customer's tags (from the service number's labels or new ones) and a note.
import { useState, type FormEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { SmallDialog } from '@/ui/SmallDialog';
import type { ChatRoom } from '../chatTypes';
import { errorMessageOf } from '../sending/sendErrors';
import { limitText } from './HandoverDialog';
import { endService } from './serviceActions';
import {
  END_TEXT_LIMIT,
  buildStopRequest,
  chooseTag,
  isAnonymousCustomer,
  tagColor,
  type EndTag,
} from './serviceRules';

export interface EndServiceFacts {
  /** The service number's labels and how many customers each is bound to. */
  labels: EndTag[];
  usage: Record<string, number>;
  /** The customer's labels and notes when the dialog opened. */
  customerTags: EndTag[];
  customerNote: string;
  profileContactType?: string;
}

const pad = (n: number) => String(n).padStart(2, '0');
const localValue = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

const sameTags = (a: readonly EndTag[], b: readonly EndTag[]) =>
  a.length === b.length && a.every((tag, i) => tag.id === b[i]?.id);

/**
 * What is wrong with the reminder time field: a half-typed value, or a time that is not after
 * now. The form checks it itself: the browser's own bubble is not the app's text.
 */
export function remindTimeProblem(
  field: Pick<HTMLInputElement, 'value' | 'validity'>,
  now: number,
): 'invalid' | 'past' | null {
  if (field.validity.badInput) return 'invalid';
  if (!field.value) return null;
  const ms = new Date(field.value).getTime();
  if (!Number.isFinite(ms)) return 'invalid';
  return ms <= now ? 'past' : null;
}

export function EndServiceDialog({
  room,
  open,
  onClose,
  facts,
}: {
  room: ChatRoom;
  open: boolean;
  onClose(): void;
  facts: EndServiceFacts;
}) {
  const { t } = useTranslation('chat');
  const [busy, setBusy] = useState(false);
  const [reminder, setReminder] = useState('');
  const [remindTime, setRemindTime] = useState<number | null>(null);
  const [tags, setTags] = useState<EndTag[]>(facts.customerTags);
  const [tagInput, setTagInput] = useState('');
  const [note, setNote] = useState(facts.customerNote);
  const [alert, setAlert] = useState<string | null>(null);
  const [timeError, setTimeError] = useState<string | null>(null);
  const [askDiscard, setAskDiscard] = useState(false);
  const anonymous = isAnonymousCustomer(room, facts.profileContactType);
  const edited =
    reminder !== '' ||
    remindTime !== null ||
    tagInput !== '' ||
    note !== facts.customerNote ||
    !sameTags(tags, facts.customerTags);
  // a click outside or Escape: nothing typed closes at once, else the user chooses
  const dismiss = () => (edited ? setAskDiscard(true) : onClose());

  const reset = () => {
    setReminder('');
    setRemindTime(null);
    setTags(facts.customerTags);
    setTagInput('');
    setNote(facts.customerNote);
    setAlert(null);
    setTimeError(null);
    setAskDiscard(false);
  };

  const finish = async (request: Parameters<typeof endService>[0]) => {
    if (busy) return;
    setBusy(true);
    try {
      await endService(request);
      toast.success(t('service.ended'));
      reset();
      onClose();
    } catch (error) {
      toast.error(errorMessageOf(error, t('service.endFailed')));
    } finally {
      setBusy(false);
    }
  };

  const addTag = () => {
    const choice = chooseTag(tagInput, facts.labels, facts.usage, facts.customerTags);
    if (!choice) return;
    if (!choice.ok) {
      setAlert(choice.alert);
      return;
    }
    setAlert(null);
    setTagInput('');
    setTags((current) =>
      current.some((tag) => tag.id === choice.tag.id) ? current : [...current, choice.tag],
    );
  };

  const onTagKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    addTag();
  };

  const confirmFull = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem('endRemindTime');
    const problem = field instanceof HTMLInputElement ? remindTimeProblem(field, Date.now()) : null;
    if (problem && field instanceof HTMLInputElement) {
      setTimeError(
        problem === 'past' ? t('service.reminderTimePast') : t('service.reminderTimeInvalid'),
      );
      field.focus();
      return;
    }
    const request = buildStopRequest(room, {
      note,
      reminder,
      remindTime,
      tags,
      oldTags: facts.customerTags,
    });
    void finish(request ?? { roomId: room.id });
  };

  const buttons = (confirmLabel: string, submit: boolean) => (
    <div className="flex justify-end gap-2">
      <button type="button" onClick={onClose} className="rounded border px-3 py-1">
        {t('service.cancel')}
      </button>
      <button
        type={submit ? 'submit' : 'button'}
        disabled={busy}
        onClick={
          submit
            ? undefined
            : () =>
                void finish({ roomId: room.id, contactId: room.contactId ?? room.customerId ?? '' })
        }
        className="rounded bg-red-600 px-3 py-1 text-white disabled:opacity-50"
      >
        {confirmLabel}
      </button>
    </div>
  );

  if (anonymous)
    return (
      <SmallDialog open={open} title={t('service.anonymousTitle')} onClose={onClose}>
        <p className="text-sm">{t('service.anonymousBody')}</p>
        {buttons(t('service.anonymousConfirm'), false)}
      </SmallDialog>
    );

  return (
    <SmallDialog open={open} title={t('service.endTitle')} onClose={onClose} onDismiss={dismiss}>
      {askDiscard && (
        <div
          role="alertdialog"
          aria-label={t('service.discardTitle')}
          className="flex flex-col gap-2 rounded border border-amber-300 bg-amber-50 p-3 text-sm"
        >
          <p>{t('service.discardTitle')}</p>
          <div className="flex justify-end gap-2">
            <button
              type="button"
              className="rounded border bg-white px-3 py-1"
              onClick={() => setAskDiscard(false)}
            >
              {t('service.keepEditing')}
            </button>
            <button
              type="button"
              className="rounded bg-red-600 px-3 py-1 text-white"
              onClick={() => {
                reset();
                onClose();
              }}
            >
              {t('service.discard')}
            </button>
          </div>
        </div>
      )}
      <form noValidate onSubmit={confirmFull} className="flex flex-col gap-3 text-sm">
        <p>{t('service.endBody')}</p>
        <label className="flex flex-col gap-1">
          <span>{t('service.reminder')}</span>
          <textarea
            name="endReminder"
            rows={3}
            value={reminder}
            placeholder={t('service.reminderPlaceholder')}
            onChange={(event) => setReminder(limitText(event.target.value, END_TEXT_LIMIT))}
            className="rounded border px-2 py-1"
          />
          <span className="self-end text-xs text-gray-500">
            {t('service.counter', { count: [...reminder].length, limit: END_TEXT_LIMIT })}
          </span>
        </label>
        <label className="flex flex-col gap-1">
          <span>{t('service.reminderTime')}</span>
          <input
            type="datetime-local"
            name="endRemindTime"
            value={remindTime === null ? '' : localValue(remindTime)}
            aria-invalid={timeError !== null}
            aria-describedby={timeError ? `end-remind-error-${room.id}` : undefined}
            onChange={(event) => {
              const ms = new Date(event.target.value).getTime();
              setRemindTime(Number.isFinite(ms) ? ms : null);
              setTimeError(null);
            }}
            className="rounded border px-2 py-1"
          />
          {timeError && (
            <span id={`end-remind-error-${room.id}`} role="alert" className="text-red-600">
              {timeError}
            </span>
          )}
        </label>
        <fieldset className="flex flex-col gap-1">
          <legend>{t('service.tagsAndNote')}</legend>
          <span>{t('service.tags')}</span>
          <div className="flex flex-wrap gap-1">
            {tags.length === 0 && <span className="text-gray-500">{t('service.noTags')}</span>}
            {tags.map((tag) => (
              <span
                key={tag.id}
                className="flex items-center gap-1 rounded px-1 text-white"
                style={{ backgroundColor: tagColor(tag) }}
              >
                {tag.name}
                <button
                  type="button"
                  aria-label={t('service.removeTag', { tag: tag.name })}
                  onClick={() => setTags((current) => current.filter((item) => item.id !== tag.id))}
                >
                  ×
                </button>
              </span>
            ))}
          </div>
          <input
            name="endTagInput"
            list={`end-labels-${room.id}`}
            value={tagInput}
            placeholder={t('service.tagInput')}
            onChange={(event) => setTagInput(event.target.value)}
            onKeyDown={onTagKey}
            className="rounded border px-2 py-1"
          />
          <datalist id={`end-labels-${room.id}`}>
            {facts.labels.map((label) => (
              <option key={label.id} value={label.name} />
            ))}
          </datalist>
          {alert && (
            <p role="alert" className="text-red-600">
              {alert}
            </p>
          )}
          <label className="flex flex-col gap-1">
            <span>{t('service.note')}</span>
            <textarea
              name="endNote"
              rows={3}
              value={note}
              onChange={(event) => setNote(limitText(event.target.value, END_TEXT_LIMIT))}
              className="rounded border px-2 py-1"
            />
          </label>
        </fieldset>
        {buttons(t('service.endConfirm'), true)}
      </form>
    </SmallDialog>
  );
}
