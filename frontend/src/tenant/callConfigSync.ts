// The current tenant's call configuration: fetched after each login and switch, and refreshed
// every 900 s and when the window gains focus while the refresher runs.
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import { createLogger } from '@/lib/logger';
import { createRunningWork } from '@/lib/runningWork';
import { normalizeCallConfig } from './tenantContext';
import { useTenantStore } from './tenantStore';
import type { CallConfig } from './tenantTypes';
import { registerSessionPart } from '@/session/accountSession';

const log = createLogger('TenantCallConfigSync');
export const CALL_CONFIG_REFRESH_MS = 900_000;

const lastFetched = new Map<string, number>();

const tenantLog = createLogger('Tenant');

/** The tenant's call configuration, or null (a blank id sends nothing; failures are logged). */
export async function fetchTenantCallConfig(tenantId: string): Promise<CallConfig | null> {
  const id = tenantId.trim();
  if (!id) return null;
  const started = Date.now();
  try {
    const data = await callOperation<unknown>(
      operationCatalogue.tenant.tenantCallConfig,
      { tenantId: id },
      {
        fallbackText: '取得通話設定失敗',
        headers: { 'x-tenant-id': id },
      },
    );
    const config = normalizeCallConfig(data);
    tenantLog.info('response fetchTenantCallConfig', {
      tenantId: id,
      elapsedMs: Date.now() - started,
      result: config,
    });
    return config;
  } catch (error) {
    tenantLog.warn('fetchTenantCallConfig failed', { tenantId: id, error: String(error) });
    return null;
  }
}

const syncs = createRunningWork();

/** Resolves once no sync of a call configuration (a focus's, the timer's, a caller's) runs. */
export const whenCallConfigSyncsIdle = syncs.whenIdle;

/** Fetches the tenant's configuration unless it was fetched within the last 900 s, or forced. */
export function syncTenantCallConfig(
  tenantId: string,
  options: { force?: boolean } = {},
  now: () => number = Date.now,
): Promise<void> {
  return syncs.track(syncOnce(tenantId, options, now));
}

async function syncOnce(
  tenantId: string,
  options: { force?: boolean },
  now: () => number,
): Promise<void> {
  const id = tenantId.trim();
  if (!id) return;
  try {
    const previous = lastFetched.get(id);
    if (!options.force && previous !== undefined && now() - previous < CALL_CONFIG_REFRESH_MS)
      return;
    const config = await fetchTenantCallConfig(id);
    lastFetched.set(id, now());
    if (config) useTenantStore.getState().setCallConfig(id, config);
  } catch (error) {
    log.warn('syncTenantCallConfig failed', { tenantId: id, error });
  }
}

let stopRefresher: (() => void) | null = null;

/** One timer and one focus listener for the current tenant, replaced when started again. */
export function startTenantCallConfigRefresher(): () => void {
  stopRefresher?.();
  const refresh = () => {
    const id = useTenantStore.getState().context?.currentTenantId;
    if (id) void syncTenantCallConfig(id);
  };
  const timer = setInterval(refresh, CALL_CONFIG_REFRESH_MS);
  window.addEventListener('focus', refresh);
  const stop = () => {
    clearInterval(timer);
    window.removeEventListener('focus', refresh);
    if (stopRefresher === stop) stopRefresher = null;
  };
  stopRefresher = stop;
  return stop;
}

function forgetCallConfigs(): void {
  lastFetched.clear();
  stopRefresher?.();
}

registerSessionPart({ name: 'call configuration', ends: ['sign-out'], drop: forgetCallConfigs });

export const resetCallConfigSyncForTests = forgetCallConfigs;
