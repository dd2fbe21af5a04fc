// The confirmation of a call invitation to the customer of the room: the platform sends the
// customer a link to join.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { callNamespace } from '../service/callNamespace';
import type { RoomCallControl } from './useRoomCallControl';

export interface RoomCallInvitationDialogProps {
  control: RoomCallControl;
  roomId: string;
  /** The composer can be written to. */
  writable: boolean;
}

export function RoomCallInvitationDialog({
  control,
  roomId,
  writable,
}: RoomCallInvitationDialogProps) {
  const { t } = useTranslation('chat');
  const [sending, setSending] = useState(false);
  const available = control.invitationAvailable && writable;
  const { invitationOpen, setInvitationOpen } = control;
  // the dialog goes away by itself once the customer can no longer be invited
  useEffect(() => {
    if (!available && invitationOpen) setInvitationOpen(false);
  }, [available, invitationOpen, setInvitationOpen]);
  if (!available || !invitationOpen) return null;
  const close = () => {
    if (!sending) setInvitationOpen(false);
  };
  const send = () => {
    setSending(true);
    callNamespace()
      .sendCallInvitation({ roomId })
      .then(
        () => {
          toast.success(t('calls.invitation.sent'));
          setInvitationOpen(false);
        },
        (error: unknown) => {
          const message = error instanceof Error ? error.message.trim() : '';
          toast.error(message || t('calls.invitation.failed'));
        },
      )
      .finally(() => setSending(false));
  };
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={t('calls.invitation.title')}
      className="absolute inset-0 z-30 flex items-center justify-center bg-black/30"
      onClick={(event) => {
        if (event.target === event.currentTarget) close();
      }}
      onKeyDown={(event) => {
        if (event.key === 'Escape') close();
      }}
    >
      <div className="w-72 rounded bg-white p-4 shadow">
        <h3 className="text-sm font-medium">{t('calls.invitation.title')}</h3>
        <p className="mt-2 text-xs text-slate-600">{t('calls.invitation.description')}</p>
        <div className="mt-4 flex justify-end gap-2">
          <button
            type="button"
            className="rounded px-3 py-1 text-xs hover:bg-slate-100 disabled:opacity-50"
            disabled={sending}
            onClick={close}
          >
            {t('calls.invitation.cancel')}
          </button>
          <button
            type="button"
            className="rounded bg-emerald-600 px-3 py-1 text-xs text-white disabled:opacity-50"
            disabled={sending}
            onClick={send}
          >
            {sending ? t('calls.invitation.sending') : t('calls.invitation.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
