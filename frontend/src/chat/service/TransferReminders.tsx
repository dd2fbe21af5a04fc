// The team room's services waiting to be continued: the floating dock with their count and the
// panel of cards, loaded on entering the room, on transfer notices, on window focus and when the
// page becomes visible again. Choosing a card opens its customer's room.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { knownRoom } from '../stores/roomListStore';
import { refreshRoom } from '../roomList/roomUpdates';
import type { ChatRoom } from '../chatTypes';
import {
  closeTransferPanel,
  loadTransferReminders,
  reminderListOf,
  teamRoomServiceNumber,
  toggleTransferPanelFromDock,
  useTransferStore,
} from './transferStore';
import type { TransferReminder } from './transferRules';

const pad = (n: number) => String(n).padStart(2, '0');
const timeText = (ms: number | null) => {
  if (ms === null) return '';
  const d = new Date(ms);
  return `${pad(d.getMonth() + 1)}/${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

export function TransferReminders({
  room,
  onOpenRoom,
}: {
  room: ChatRoom;
  onOpenRoom(roomId: string): Promise<void>;
}) {
  const { t } = useTranslation('chat');
  const serviceNumberId = teamRoomServiceNumber(room);
  const list = useTransferStore((state) => reminderListOf(state, serviceNumberId));

  useEffect(() => {
    if (!serviceNumberId) return undefined;
    void loadTransferReminders(serviceNumberId, 'enter');
    const again = () => {
      if (document.visibilityState !== 'hidden')
        void loadTransferReminders(serviceNumberId, 'focus');
    };
    window.addEventListener('focus', again);
    document.addEventListener('visibilitychange', again);
    return () => {
      window.removeEventListener('focus', again);
      document.removeEventListener('visibilitychange', again);
    };
  }, [serviceNumberId]);

  if (!serviceNumberId) return null;
  const count = list.items.length;

  const choose = async (reminder: TransferReminder) => {
    closeTransferPanel(serviceNumberId);
    const target =
      knownRoom(reminder.roomId) ?? (await refreshRoom(reminder.roomId, { silent: true }));
    if (!target) {
      toast.error(t('serviceWindow.transfers.roomMissing'));
      return;
    }
    await onOpenRoom(target.id);
  };

  return (
    <>
      {(count > 0 || list.error) && (
        <button
          type="button"
          className="absolute bottom-24 right-4 z-10 rounded-full bg-amber-500 px-3 py-1 text-xs text-white shadow"
          data-testid="transfer-dock"
          onClick={() => void toggleTransferPanelFromDock(serviceNumberId)}
        >
          {t('serviceWindow.transfers.dock')}
          {count > 0 && (
            <span className="ml-1 rounded-full bg-white px-1 text-amber-600">{count}</span>
          )}
        </button>
      )}
      {list.panelOpen && (
        <section
          role="dialog"
          aria-label={t('serviceWindow.transfers.title')}
          className="absolute bottom-32 right-4 z-20 flex max-h-96 w-72 flex-col rounded border bg-white shadow-lg"
        >
          <header className="flex items-center border-b px-3 py-2">
            <div className="flex-1">
              <h3 className="text-sm font-medium">{t('serviceWindow.transfers.title')}</h3>
              <p className="text-xs text-slate-500">
                {t('serviceWindow.transfers.total', { count })}
              </p>
            </div>
            <button
              type="button"
              className="text-xs text-slate-500"
              onClick={() => closeTransferPanel(serviceNumberId)}
            >
              {t('windows.closePanel')}
            </button>
          </header>
          {list.error && <p className="px-3 py-1 text-xs text-red-500">{list.error}</p>}
          <div className="min-h-0 flex-1 overflow-y-auto">
            {list.loading && count === 0 && (
              <p className="p-3 text-xs text-slate-500">{t('serviceWindow.transfers.loading')}</p>
            )}
            {!list.loading && count === 0 && (
              <p className="p-3 text-xs text-slate-500">{t('serviceWindow.transfers.empty')}</p>
            )}
            {list.items.map((reminder) => (
              <button
                key={reminder.id}
                type="button"
                className="block w-full border-b px-3 py-2 text-left hover:bg-slate-50"
                data-testid="transfer-card"
                onClick={() => void choose(reminder)}
              >
                <span className="block text-sm font-medium">
                  {reminder.roomName || reminder.roomId}
                </span>
                <span className="block text-xs text-slate-600">{reminder.reasonText}</span>
                <span className="block text-xs text-slate-400">
                  {reminder.sponsorName} {timeText(reminder.createTime)}
                </span>
              </button>
            ))}
          </div>
        </section>
      )}
    </>
  );
}
