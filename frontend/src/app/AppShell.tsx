// The layout around every signed-in view, with the application-wide effects.
import { useEffect, type ReactNode } from 'react';
import { createLogger } from '@/lib/logger';
import { QuickSettingsDialog } from '@/settings/ui/QuickSettingsDialog';
import { DesktopUpdateDialog } from '@/update/ui/DesktopUpdateDialog';
import { ConnectionBanner } from './ConnectionBanner';

const log = createLogger('AppShellDiagnostics');

/** `sidebar` is drawn beside the view (the routes give the tenant sidebar). */
export function AppShell({ children, sidebar }: { children: ReactNode; sidebar?: ReactNode }) {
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
      <ConnectionBanner />
      <div className="flex min-h-0 flex-1">
        {sidebar}
        <main className="min-h-0 min-w-0 flex-1">{children}</main>
      </div>
      <QuickSettingsDialog />
      <DesktopUpdateDialog />
    </div>
  );
}
