// "是否接手服務?": asked by a send into a room the robot or a colleague serves. Confirming takes
// the room over and lets the kept input go out; the button stays disabled meanwhile.
import { useTranslation } from 'react-i18next';
import { SmallDialog } from '@/ui/SmallDialog';
import { cancelTakeover, confirmTakeover, useTakeoverStore } from './takeoverStore';

export function TakeoverDialog() {
  const { t } = useTranslation('chat');
  const { request, busy, error } = useTakeoverStore();
  return (
    <SmallDialog
      open={request !== null}
      title={t('service.takeoverTitle')}
      onClose={cancelTakeover}
    >
      <div className="flex flex-col gap-1 text-sm">
        <p>{t(request?.kind === 'robot' ? 'service.takeoverRobot' : 'service.takeoverAgent')}</p>
        <p>{t('service.takeoverConfirmLine')}</p>
        {error && (
          <p role="alert" className="text-red-600">
            {error}
          </p>
        )}
      </div>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={cancelTakeover} className="rounded border px-3 py-1">
          {t('service.cancel')}
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() => void confirmTakeover()}
          className="rounded bg-blue-600 px-3 py-1 text-white disabled:opacity-50"
        >
          {t('service.confirm')}
        </button>
      </div>
    </SmallDialog>
  );
}
