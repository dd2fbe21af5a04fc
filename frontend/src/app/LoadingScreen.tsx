import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

/**
 * How long the ring stands still. A turning ring asks for a new frame at every display refresh,
 * and a usual start replaces this screen sooner: its frames would only delay the first screen's.
 */
export const SPIN_DELAY_MS = 500;

export function LoadingScreen({ messageKey }: { messageKey: string }) {
  const { t } = useTranslation();
  const [spinning, setSpinning] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setSpinning(true), SPIN_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div
      role="status"
      className="flex h-full flex-col items-center justify-center gap-2 text-slate-600"
    >
      <div
        data-testid="loading-ring"
        className={`h-8 w-8 rounded-full border-4 border-brand border-t-transparent${spinning ? ' animate-spin' : ''}`}
      />
      <p className="text-sm">{t(messageKey)}</p>
      <p className="text-xs text-slate-400">{t('common:loadingScreen.firstLaunchHint')}</p>
    </div>
  );
}
