// The token checker of the session guard, registered while the application is mounted, and the
// checks at login, when the page becomes visible and when the network comes back.
import { useEffect } from 'react';
import { ensureSessionValid, setTokenValidator } from '@/api/sessionGuard';
import { createLogger } from '@/lib/logger';
import { authServerSource } from './authRepository';
import { sessionHooks } from './sessionHooks';
import { useAuthStore } from './authStore';

const log = createLogger('TokenGuard');

export function useTokenChecks(authenticated: boolean): void {
  useEffect(() => {
    setTokenValidator(() => authServerSource.tokenCheck());
    return () => setTokenValidator(null);
  }, []);

  useEffect(() => {
    if (!authenticated) return undefined;
    const check = async (reason: string, force: boolean, reconnect: boolean) => {
      const valid = await ensureSessionValid(reason, { force });
      if (!valid || !reconnect) return;
      const state = useAuthStore.getState();
      if (!state.user || !state.token) return;
      try {
        await sessionHooks().connectRealtime({
          user: state.user,
          token: state.token,
          isNewUser: state.isNewUser,
          auth: state.authContext ?? undefined,
          tenant: state.tenantContext ?? undefined,
        });
      } catch (error) {
        log.warn(`reconnect after ${reason} failed`, error);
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
