// The banner above the main area while the network or the real-time channel is away, and
// briefly once the channel is back.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { realtimeClient } from '@/realtime/socketSession';
import {
  connectionNotice,
  followConnection,
  initialConnectionView,
  type ConnectionNotice,
  type ConnectionView,
} from './connectionNotice';

/** How long "back" stays up. */
const BACK_SHOWN_MS = 4000;

function useOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine);
  useEffect(() => {
    const update = () => setOnline(navigator.onLine);
    window.addEventListener('online', update);
    window.addEventListener('offline', update);
    return () => {
      window.removeEventListener('online', update);
      window.removeEventListener('offline', update);
    };
  }, []);
  return online;
}

function useConnectionView(): ConnectionView {
  const [view, setView] = useState(() =>
    initialConnectionView(realtimeClient().getConnectionState()),
  );
  useEffect(
    () =>
      realtimeClient().subscribeConnectionState((change) =>
        setView((v) => followConnection(v, change)),
      ),
    [],
  );
  useEffect(() => {
    if (!view.back) return;
    const timer = setTimeout(() => setView((v) => ({ ...v, back: false })), BACK_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [view.back]);
  return view;
}

const STYLES: Record<Exclude<ConnectionNotice, 'none'>, string> = {
  offline: 'bg-amber-100 text-amber-800',
  lost: 'bg-red-100 text-red-800',
  connecting: 'bg-amber-100 text-amber-800',
  back: 'bg-emerald-100 text-emerald-800',
};

const TEXT_KEYS: Record<Exclude<ConnectionNotice, 'none'>, string> = {
  offline: 'offlineNotice',
  lost: 'connection.lost',
  connecting: 'connection.connecting',
  back: 'connection.back',
};

export function ConnectionBanner() {
  const { t } = useTranslation('layout');
  const notice = connectionNotice(useConnectionView(), useOnline());
  if (notice === 'none') return null;
  return (
    <div
      role="status"
      data-testid="connection-banner"
      data-notice={notice}
      className={`px-4 py-2 text-center text-sm ${STYLES[notice]}`}
    >
      {t(TEXT_KEYS[notice])}
    </div>
  );
}
