// The socket session of a signed-in user: the force-offline listener, the recovery trigger on
// every connection, then the authenticated connection. Every envelope of the channel goes to the
// page's push dispatcher, where the features subscribe when they start.
import { getDeviceData } from '@/api/deviceData';
import {
  sessionAccountId,
  sessionAuthenticated,
  sessionOnlineId,
  sessionOwnTenantId,
  sessionToken,
} from '@/api/sessionAccess';
import { forceLogout } from '@/api/sessionLoss';
import { getDbClient } from '@/db/dbLayer';
import { createLogger } from '@/lib/logger';
import { registerSessionPart } from '@/session/accountSession';
import { cleanOfflineMessages, listOfflineMessages } from './offlineServer';
import { runIsolated, type SocketHandler } from './handlerSet';
import { createOfflineReplay } from './offlineReplay';
import { pagePushes } from './pagePushes';
import {
  createRecoveryCoordinator,
  type RecoveryContext,
  type RecoveryRefresh,
} from './recoveryCoordinator';
import {
  SOCKET_FORCE_OFFLINE,
  SOCKET_MESSAGE,
  type ConnectionStateChange,
  type ConnectionStateListener,
  type SocketClient,
} from './socketClient';
import type { SocketEnvelope } from './socketEnvelope';
import { socketClient as pageSocketClient } from './socketInstance';

const log = createLogger('Socket');

let refreshes: readonly RecoveryRefresh[] = [];
const stateListeners = new Set<ConnectionStateListener>();

const toPushes = (envelope: SocketEnvelope) => void pagePushes.dispatch(envelope);
const toStateListeners = (change: ConnectionStateChange) => {
  for (const listener of [...stateListeners]) {
    runIsolated(log, 'channel-state', listener as SocketHandler, [change]);
  }
};

let client: SocketClient = pageSocketClient;
let detachClient = attachClient(client);

/** The page's dispatcher and channel-state listeners follow the client. */
function attachClient(next: SocketClient): () => void {
  next.on(SOCKET_MESSAGE, toPushes);
  const stopStates = next.subscribeConnectionState(toStateListeners);
  return () => {
    next.off(SOCKET_MESSAGE, toPushes);
    stopStates();
  };
}

/** Follows the state of the page's channel, whichever client carries it. */
export function onChannelState(listener: ConnectionStateListener): () => void {
  stateListeners.add(listener);
  return () => {
    stateListeners.delete(listener);
  };
}

/** The recovery context: only when signed in with an online id, a tenant and a token. */
export function recoveryContext(): RecoveryContext | null {
  if (!sessionAuthenticated()) return null;
  const onlineId = sessionOnlineId() || sessionAccountId() || '';
  const tenantId = sessionOwnTenantId() ?? '';
  const token = sessionToken() ?? '';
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

export function realtimeClient(): SocketClient {
  return client;
}

const once = { forceOffline: false, recovery: false };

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
  const key = sessionOnlineId() ?? '';
  const tenantId = sessionOwnTenantId() ?? '';
  const token = sessionToken() ?? '';
  if (!sessionAuthenticated() || !token || !tenantId || !key) return false;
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

// the channel is signed in as the account: it goes with the account's session
registerSessionPart({
  name: 'socket session',
  ends: ['sign-out'],
  drop: () => void teardownRealtime(),
});

/** Tests run the session over a client on the in-process platform. */
export function useSocketClientForTests(next: SocketClient): void {
  detachClient();
  client = next;
  detachClient = attachClient(next);
  once.forceOffline = false;
  once.recovery = false;
  refreshes = [];
  resetSocketRecoveryCoordinator();
}
