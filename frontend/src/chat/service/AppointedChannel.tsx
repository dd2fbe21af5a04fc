// The channel an ended service answers on, in its window's header: shown alone when it is the
// only option, else a menu switching to another available channel.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import type { ChatRoom } from '../chatTypes';
import { errorMessageOf } from '../sending/sendErrors';
import { switchAppointChannel } from './serviceActions';
import { channelLabel, channelOptions, currentChannelOf, isEndedService } from './serviceRules';

export function AppointedChannel({ room }: { room: ChatRoom }) {
  const { t } = useTranslation('chat');
  const [menuOpen, setMenuOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const current = currentChannelOf(room);
  if (!isEndedService(room) || !current) return null;
  const options = channelOptions(room);
  const label = channelLabel(current);
  if (options.length <= 1)
    return (
      <span className="rounded bg-slate-100 px-2 py-0.5 text-xs" data-testid="appointed-channel">
        {label}
      </span>
    );

  const choose = async (channel: string) => {
    setMenuOpen(false);
    if (busy) return;
    setBusy(true);
    try {
      await switchAppointChannel(room.id, channel);
    } catch (error) {
      toast.error(errorMessageOf(error, t('serviceWindow.channelSwitchFailed')));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="relative">
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        disabled={busy}
        title={t('serviceWindow.channelMenu')}
        className="rounded bg-slate-100 px-2 py-0.5 text-xs disabled:opacity-50"
        data-testid="appointed-channel"
        onClick={() => setMenuOpen((open) => !open)}
      >
        {label} ▾
      </button>
      {menuOpen && (
        <div
          role="menu"
          className="absolute left-0 z-20 mt-1 w-32 rounded border bg-white py-1 text-xs shadow"
        >
          {options.map((option) => {
            const same = option.channel.toLowerCase() === current.toLowerCase();
            return (
              <button
                key={option.channel}
                type="button"
                role="menuitem"
                disabled={same || !option.available}
                className="block w-full px-3 py-1 text-left hover:bg-slate-100 disabled:opacity-50"
                onClick={() => void choose(option.channel)}
              >
                {channelLabel(option.channel)}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
