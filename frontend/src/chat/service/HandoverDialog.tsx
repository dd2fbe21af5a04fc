// "發起換手": one of the five reasons (the first preselected) and an optional note of at most 20
// characters; sending asks the server to hand the service to the team.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { SmallDialog } from '@/ui/SmallDialog';
import { errorMessageOf } from '../sending/sendErrors';
import { startHandover } from './serviceActions';
import {
  HANDOVER_NOTE_LIMIT,
  HANDOVER_REASON_CODES,
  handoverReasonOf,
  handoverReasonText,
} from './serviceRules';

/** The note as typed, cut at the limit (counted in characters, not UTF-16 units). */
export const limitText = (text: string, limit: number) => [...text].slice(0, limit).join('');

export function HandoverDialog({
  roomId,
  open,
  onClose,
}: {
  roomId: string;
  open: boolean;
  onClose(): void;
}) {
  const { t } = useTranslation('chat');
  const [code, setCode] = useState<string | null>(HANDOVER_REASON_CODES[0] ?? null);
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const reason = handoverReasonOf(code, note);
    if (!reason) {
      toast.error(t('service.handoverNeedsReason'));
      return;
    }
    setBusy(true);
    try {
      await startHandover(roomId, reason, note.trim());
      toast.success(t('service.handoverSent'));
      setNote('');
      onClose();
    } catch (error) {
      toast.error(errorMessageOf(error, t('service.handoverFailed')));
    } finally {
      setBusy(false);
    }
  };

  return (
    <SmallDialog open={open} title={t('service.handoverTitle')} onClose={onClose}>
      <form onSubmit={submit} className="flex flex-col gap-3 text-sm">
        <div role="radiogroup" className="flex flex-col gap-1">
          {HANDOVER_REASON_CODES.map((value) => (
            <label key={value} className="flex items-center gap-2">
              <input
                type="radio"
                name="handoverReason"
                checked={code === value}
                onChange={() => setCode(value)}
              />
              {handoverReasonText(value)}
            </label>
          ))}
        </div>
        <label className="flex flex-col gap-1">
          <span>{t('service.handoverNote')}</span>
          <input
            name="handoverNote"
            value={note}
            placeholder={t('service.handoverNotePlaceholder')}
            onChange={(event) => setNote(limitText(event.target.value, HANDOVER_NOTE_LIMIT))}
            className="rounded border px-2 py-1"
          />
          <span className="self-end text-xs text-gray-500">
            {t('service.counter', { count: [...note].length, limit: HANDOVER_NOTE_LIMIT })}
          </span>
        </label>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className="rounded border px-3 py-1">
            {t('service.cancel')}
          </button>
          <button
            type="submit"
            disabled={busy}
            className="rounded bg-blue-600 px-3 py-1 text-white disabled:opacity-50"
          >
            {t('service.handoverSubmit')}
          </button>
        </div>
      </form>
    </SmallDialog>
  );
}
