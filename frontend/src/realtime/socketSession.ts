// The socket session of a signed-in user: the force-offline listener, the recovery trigger on
// every connection, the domain listeners (once per page), then the authenticated connection.
import { getDeviceData } from '@/api/deviceData';
import { registerRealtimeTeardown } from '@/api/sessionAccess';
import { forceLogout } from '@/api/sessionLoss';
import { useAuthStore } from '@/auth/authStore';
import { accountBadgeListener, accountBadgeOnReconnect } from '@/chat/incoming/accountBadge';
import { getDbClient } from '@/db/dbLayer';
import { createTenantStatements } from '@/db/statements/tenant';
import { createLogger } from '@/lib/logger';
import { getTodo } from '@/todos/todoServer';
import { tenantServerReads } from '@/tenant/tenantServerReads';
import { createCustomerListener } from './customerListener';
import { createMemoListener } from './memoListener';
import { cleanOfflineMessages, listOfflineMessages } from './offlineServer';
import { createOfflineReplay } from './offlineReplay';
import {
  createRecoveryCoordinator,
  type RecoveryContext,
  type RecoveryRefresh,
} from './recoveryCoordinator';
import { SOCKET_FORCE_OFFLINE, SOCKET_MESSAGE, type SocketClient } from './socketClient';
import { socketClient as pageSocketClient } from './socketInstance';
import { createTenantListener } from './tenantListener';
import { tenantSessionActions } from './tenantSessionActions';

const log = createLogger('Socket');

let client: SocketClient = pageSocketClient;
let refreshes: readonly RecoveryRefresh[] = [];
let tenantRefresh: (() => Promise<void>) | undefined;

/** The recovery context: only when signed in with an online id, a tenant and a token. */
export function recoveryContext(): RecoveryContext | null {
  const state = useAuthStore.getState();
  if (!state.isAuthenticated) return null;
  const account = state.authContext?.account;
  const onlineId = account?.onlineId || account?.id || state.user?.id || '';
  const tenantId = state.tenantContext?.currentTenantId ?? '';
  const token = state.token ?? '';
  return onlineId && tenantId && token ? { onlineId, tenantId, token } : null;
}

const coordinator = createRecoveryCoordinator({
  context: recoveryContext,
  db: () => getDbClient(),
  replay: createOfflineReplay({
    listOfflineMessages,
    cleanOfflineMessages,
    dispatchEnvelope: (envelope) => client.replayEnvelope(envelope),
  }),
  refreshes: () => refreshes,
});

export const triggerSocketRecovery = coordinator.triggerSocketRecovery;
export const armNextSocketRecoveryAsCleanOnly = coordinator.armNextSocketRecoveryAsCleanOnly;
export const resetSocketRecoveryCoordinator = coordinator.resetSocketRecoveryCoordinator;

/** The domain refreshes of a recovery run, registered by the synchronisation. */
export function registerRecoveryRefreshes(next: readonly RecoveryRefresh[]): void {
  refreshes = next;
}

export function registerTenantRefresh(next: (() => Promise<void>) | undefined): void {
  tenantRefresh = next;
}

export function realtimeClient(): SocketClient {
  return client;
}

const once = { forceOffline: false, recovery: false, domains: false };

function currentServiceNumberId(): string | null {
  return tenantSessionActions.bossServiceNumber().id;
}

/** Starts the customer, tenant and memo listeners, each once per page. */
export function initDomainSync(): void {
  if (once.domains) return;
  once.domains = true;
  client.on(
    SOCKET_MESSAGE,
    createCustomerListener({
      db: () => getDbClient(),
      scope: () => ({
        userId: tenantSessionActions.ownAccountId(),
        serviceNumberId: currentServiceNumberId(),
      }),
    }),
  );
  client.on(
    SOCKET_MESSAGE,
    createTenantListener({
      session: tenantSessionActions,
      members: createTenantStatements({ server: tenantServerReads }),
      tenantRefresh: () => tenantRefresh ?? null,
    }),
  );
  client.on(SOCKET_MESSAGE, createMemoListener({ db: () => getDbClient(), getTodo }));
  client.on(SOCKET_MESSAGE, accountBadgeListener);
  client.subscribeConnectionState(accountBadgeOnReconnect);
}

async function timed<T>(label: string, run: () => T | Promise<T>): Promise<T> {
  const started = performance.now();
  try {
    return await run();
  } finally {
    log.debug(`socketSession.${label} ${Math.round(performance.now() - started)}ms`);
  }
}

/** Connects the channel for the signed-in session; false (doing nothing) without one. */
export async function startSocketSession(): Promise<boolean> {
  const state = useAuthStore.getState();
  const account = state.authContext?.account;
  const key = account?.onlineId || account?.id || '';
  const tenantId = state.tenantContext?.currentTenantId ?? '';
  const token = state.token ?? '';
  if (!state.isAuthenticated || !token || !tenantId || !key) return false;
  if (!once.forceOffline) {
    once.forceOffline = true;
    client.on(SOCKET_FORCE_OFFLINE, () => forceLogout());
  }
  if (!once.recovery) {
    once.recovery = true;
    client.subscribeConnectionState(({ current, previous }) => {
      if (current !== 'connected') return;
      const reason = previous === 'reconnecting' ? 'socket-reconnect' : 'socket-connect';
      triggerSocketRecovery(reason).catch((error: unknown) =>
        log.error('recovery run failed', { reason }, error),
      );
    });
  }
  await timed('initSocketSyncDomains', () => initDomainSync());
  const deviceData = await timed('getDefaultDeviceData', () => getDeviceData());
  armNextSocketRecoveryAsCleanOnly();
  await timed('connectAuthenticated', () =>
    client.connectAuthenticated({ key, appToken: '', tokenId: token, deviceData }, tenantId, true),
  );
  return true;
}

/** After a token check: a reconnect (unless at start) and a recovery run. */
export async function resumeRealtime(
  reason: string,
  options: { force: boolean; reconnect: boolean },
): Promise<void> {
  if (options.reconnect) client.manualReconnect();
  await triggerSocketRecovery(reason, { force: options.force });
}

export async function teardownRealtime(): Promise<void> {
  resetSocketRecoveryCoordinator();
  client.disconnect();
}

registerRealtimeTeardown(teardownRealtime);

/** Tests run the session over a client on the in-process platform. */
export function useSocketClientForTests(next: SocketClient): void {
  client = next;
  once.forceOffline = false;
  once.recovery = false;
  once.domains = false;
  refreshes = [];
  tenantRefresh = undefined;
  resetSocketRecoveryCoordinator();
}
