// Effects of the window "main" that live as long as the application is mounted.
import { useEffect } from 'react';
import { useAuthStore } from '@/auth/authStore';
import { useTokenChecks } from '@/auth/useTokenChecks';
import { createLogger } from '@/lib/logger';
import { applyStoredDesktopSettings } from '@/settings/applyStoredSettings';
import { isQuickSettingsKey, useQuickSettingsStore } from '@/settings/quickSettingsStore';
import { isDesktopShell, setWidgetSessionEnabled } from '@/shell';
import { useIsAuthenticated } from '@/host/authStatus';
import { listenToScreenshotShortcut } from './screenshotShortcut';
import { getCurrentWindowLabel } from './windowLabel';

const log = createLogger('AppShellDiagnostics');

export function useRuntimeEffects(): void {
  const authenticated = useIsAuthenticated();
  const accountId = useAuthStore((state) => state.authContext?.account.id ?? null);
  useTokenChecks(authenticated);

  // The device's desktop settings apply to whichever account is signed in.
  useEffect(() => {
    if (getCurrentWindowLabel() !== 'main' || !accountId) return;
    applyStoredDesktopSettings().catch((error: unknown) =>
      log.warn('apply desktop settings failed', error),
    );
  }, [accountId]);

  // Ctrl or Command with "," opens quick settings.
  useEffect(() => {
    if (getCurrentWindowLabel() !== 'main' || !authenticated) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (!isQuickSettingsKey(event)) return;
      event.preventDefault();
      useQuickSettingsStore.getState().show();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [authenticated]);

  // The widget may appear only while somebody is signed in.
  useEffect(() => {
    if (getCurrentWindowLabel() !== 'main') return;
    void setWidgetSessionEnabled(authenticated);
  }, [authenticated]);

  // The screenshot shortcut works whatever view is shown, for as long as somebody is signed in.
  useEffect(() => {
    if (getCurrentWindowLabel() !== 'main' || !authenticated || !isDesktopShell()) return undefined;
    return listenToScreenshotShortcut();
  }, [authenticated]);
}
