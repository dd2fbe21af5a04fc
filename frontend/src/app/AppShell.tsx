// The layout around every signed-in view, with the application-wide effects.
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { createLogger } from '@/lib/logger';
import { QuickSettingsDialog } from '@/settings/ui/QuickSettingsDialog';
import { DesktopUpdateDialog } from '@/update/ui/DesktopUpdateDialog';

const log = createLogger('AppShellDiagnostics');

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

/** `sidebar` is drawn beside the view (the routes give the tenant sidebar). */
export function AppShell({ children, sidebar }: { children: ReactNode; sidebar?: ReactNode }) {
  const { t } = useTranslation('layout');
  const online = useOnline();

  useEffect(() => {
    log.info('viewport diagnostics', {
      inner: { width: window.innerWidth, height: window.innerHeight },
      outer: { width: window.outerWidth, height: window.outerHeight },
      client: {
        width: document.documentElement.clientWidth,
        height: document.documentElement.clientHeight,
      },
      visualViewport: window.visualViewport
        ? { width: window.visualViewport.width, height: window.visualViewport.height }
        : null,
    });
  }, []);

  return (
    <div className="flex h-full flex-col">
      {!online && (
        <div role="status" className="bg-amber-100 px-4 py-2 text-center text-sm text-amber-800">
          {t('offlineNotice')}
        </div>
      )}
      <div className="flex min-h-0 flex-1">
        {sidebar}
        <main className="min-h-0 min-w-0 flex-1">{children}</main>
      </div>
      <QuickSettingsDialog />
      <DesktopUpdateDialog />
    </div>
  );
}
