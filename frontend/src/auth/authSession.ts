// Making a session current (commitAuthSession), logging out, and the shared repository.
import { forceLogout } from '@/api/sessionLoss';
import type { AuthSession } from './authTypes';
import { prepareSessionDataLayer } from '@/db/sessionDataLayer';
import { createLogger } from '@/lib/logger';
import { startTenantCallConfigRefresher, syncTenantCallConfig } from '@/tenant/callConfigSync';
import { renewSession } from '@/session/accountSession';
import { sessionScopeOf, useAuthStore } from './authStore';
import { createAuthRepository, type AuthRepository } from './authRepository';
import { completeSession } from './sessionRecord';
import { sessionHooks } from './sessionHooks';

export const IDENTITY_PROJECTIONS_EVENT = 'lumo:identity-projections-updated';
const UPDATE_CHECK_KEY = 'lumo-desktop-version-check-completed';

const log = createLogger('AuthSession');

let repository: AuthRepository | null = null;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    auth: AuthRepository;
  }
}

/** The one auth repository: the `auth` namespace and the start order share it. */
export function authRepository(): AuthRepository {
  repository ??= createAuthRepository();
  return repository;
}

export function setAuthRepositoryForTests(next: AuthRepository | null): void {
  repository = next;
}

function startUpdateCheckOnce(): void {
  try {
    if (globalThis.sessionStorage?.getItem(UPDATE_CHECK_KEY)) return;
  } catch {
    // no session storage: check anyway
  }
  Promise.resolve(sessionHooks().startUpdateCheck()).catch(() => undefined);
}

/** Makes the session current: the local copy, the stores, the data layer, then the background work. */
export async function commitAuthSession(input: AuthSession): Promise<void> {
  await sessionHooks().loadFeatures();
  const session = completeSession(input);
  const store = useAuthStore.getState();
  store.setLoginInitializing(true);
  try {
    renewSession(sessionScopeOf(session));
    await authRepository().persistSession(session);
    useAuthStore.getState().setSession(session);
    window.dispatchEvent(new CustomEvent(IDENTITY_PROJECTIONS_EVENT));
    const tenant = session.tenant;
    await prepareSessionDataLayer({
      accountId: session.auth?.account.id ?? session.user.id,
      token: session.token,
      currentTenantId: tenant?.currentTenantId ?? null,
    });
    await sessionHooks().connectRealtime(session);
    startUpdateCheckOnce();
  } finally {
    useAuthStore.getState().setLoginInitializing(false);
  }
  Promise.resolve(sessionHooks().loadStickerPackages()).catch((error: unknown) =>
    log.warn('commitAuthSession background loadStickerPackages failed', error),
  );
  startTenantCallConfigRefresher();
  const tenantId = session.tenant?.currentTenantId;
  if (tenantId) {
    syncTenantCallConfig(tenantId, { force: true }).catch((error: unknown) =>
      log.warn('commitAuthSession background fetchTenantCallConfig failed', error),
    );
  }
}

/** Logout from the tenant panel: the server and the local copy, then the store, whatever happened. */
export async function logoutUser(
  navigate: (path: string, options: { replace: boolean }) => void,
): Promise<void> {
  try {
    await authRepository().logout();
  } catch (error) {
    log.warn('logout failed', error);
  } finally {
    useAuthStore.getState().clearSession();
    navigate('/login', { replace: true });
  }
}

export { forceLogout };
