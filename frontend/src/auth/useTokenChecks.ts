// The token checker of the session guard, registered while the application is mounted, and the
// checks at login, when the page becomes visible and when the network comes back.
import { useEffect } from 'react';
import { ensureSessionValid, setTokenValidator } from '@/api/sessionGuard';
import { createLogger } from '@/lib/logger';
import { authServerSource } from './authRepository';
import { sessionHooks } from './sessionHooks';

const log = createLogger('TokenGuard');

export function useTokenChecks(authenticated: boolean): void {
  useEffect(() => {
    setTokenValidator(() => authServerSource.tokenCheck());
    return () => setTokenValidator(null);
  }, []);

  useEffect(() => {
    if (!authenticated) return undefined;
    // One token check per trigger; when it passes, the channel reconnects (not at start) and a
    // recovery run follows.
    const check = async (reason: string, force: boolean, reconnect: boolean) => {
      const valid = await ensureSessionValid(
        reason === 'authenticated-startup' ? 'app-start' : reason,
        {
          force,
        },
      );
      if (!valid) return;
      try {
        await sessionHooks().resumeRealtime(reason, { force: reason !== 'foreground', reconnect });
      } catch (error) {
        log.warn(`realtime resume after ${reason} failed`, error);
      }
    };
    void check('authenticated-startup', true, false);
    let hidden = document.visibilityState === 'hidden';
    const onVisibility = () => {
      const nowHidden = document.visibilityState === 'hidden';
      if (hidden && !nowHidden) void check('foreground', false, true);
      hidden = nowHidden;
    };
    const onOnline = () => void check('network-online', true, true);
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('online', onOnline);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('online', onOnline);
    };
  }, [authenticated]);
}
