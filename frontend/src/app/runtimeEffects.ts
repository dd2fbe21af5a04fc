// Effects of the window "main" that live as long as the application is mounted.
import { useEffect } from 'react';
import { useTokenChecks } from '@/auth/useTokenChecks';
import { isDesktopShell, setWidgetSessionEnabled } from '@/shell';
import { useIsAuthenticated } from './authStatus';
import { listenToScreenshotShortcut } from './screenshotShortcut';
import { getCurrentWindowLabel } from './windowLabel';

export function useRuntimeEffects(): void {
  const authenticated = useIsAuthenticated();
  useTokenChecks(authenticated);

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
