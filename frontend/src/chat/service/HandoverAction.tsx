// The handover action beside the service bar: "換手" while I serve, "取消" for my own pending
// handover, "接續" for a colleague's, and the disabled accepted state.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import type { ChatRoom } from '../chatTypes';
import { errorMessageOf } from '../sending/sendErrors';
import { HandoverDialog } from './HandoverDialog';
import { acceptHandover, cancelHandover } from './serviceActions';
import { handoverButton, type Me } from './serviceRules';

export function HandoverAction({
  room,
  me,
  callConnected = false,
}: {
  room: ChatRoom;
  me: Me;
  /** A connected call from this room; "換手" waits for it to end. */
  callConnected?: boolean;
}) {
  const { t } = useTranslation('chat');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const button = handoverButton(room, me);

  const run = async (action: () => Promise<void>, done: string, failed: string) => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
      toast.success(t(done));
    } catch (error) {
      toast.error(errorMessageOf(error, t(failed)));
    } finally {
      setBusy(false);
    }
  };

  const className = 'rounded border px-2 py-0.5 text-xs disabled:opacity-50';
  switch (button.kind) {
    case 'accepted':
      return (
        <span className="flex items-center gap-1 text-xs">
          <button type="button" disabled className={className}>
            {t('service.handoverAccept')}
          </button>
          {button.label
            ? t('service.handoverDoneBy', { name: button.label })
            : t('service.handoverDone')}
        </span>
      );
    case 'cancel':
    case 'accept': {
      const cancel = button.kind === 'cancel';
      return (
        <button
          type="button"
          disabled={busy}
          className={className}
          onClick={() =>
            void run(
              () => (cancel ? cancelHandover(room.id) : acceptHandover(room.id)),
              cancel ? 'service.handoverCancelled' : 'service.handoverAccepted',
              cancel ? 'service.handoverCancelFailed' : 'service.handoverAcceptFailed',
            )
          }
        >
          {t(cancel ? 'service.cancel' : 'service.handoverAccept')}
        </button>
      );
    }
    case 'start':
      return (
        <>
          <button
            type="button"
            disabled={callConnected}
            className={className}
            onClick={() => setDialogOpen(true)}
          >
            {t('service.handoverStart')}
          </button>
          <HandoverDialog roomId={room.id} open={dialogOpen} onClose={() => setDialogOpen(false)} />
        </>
      );
    default:
      return null;
  }
}
