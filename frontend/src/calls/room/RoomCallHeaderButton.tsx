// The call action in a chat window's header: start a call, or bring back the one running here.
import { Loader2, Phone } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { RoomCallControl } from './useRoomCallControl';

export function RoomCallHeaderButton({ control }: { control: RoomCallControl }) {
  const { t } = useTranslation('chat');
  const header = control.header;
  if (!header) return null;
  const inCall = header.status === 'active' || header.status === 'joining';
  const label = inCall
    ? t('calls.room.inCall')
    : header.status === 'creating'
      ? t('calls.room.creating')
      : t('calls.room.start');
  const spinning = header.status === 'creating' || header.status === 'joining';
  return (
    <button
      type="button"
      className="flex items-center gap-1 rounded px-2 py-1 text-xs text-slate-600 hover:bg-slate-100 disabled:opacity-50"
      disabled={header.disabled}
      data-testid="room-call-action"
      data-status={header.status}
      onClick={header.onClick}
    >
      {spinning ? <Loader2 size={14} className="animate-spin" /> : <Phone size={14} />}
      {label}
      {inCall && header.participantCount > 0 && (
        <span
          className="rounded-full bg-emerald-600 px-1.5 text-white"
          data-testid="room-call-count"
        >
          {header.participantCount}
        </span>
      )}
    </button>
  );
}
