// Keeps the mini-app list fresh while signed in: a periodic check, a check on window focus, and
// a fresh start after every tenant switch.
import { useTenantStore } from '@/tenant/tenantStore';
import { createLogger } from '@/lib/logger';
import { usePexoStore } from './pexoStore';

const log = createLogger('[PexoSyncRuntime]');

export const PEXO_SYNC_INTERVAL_MS = 900_000;

let stop: (() => void) | null = null;

function check(): void {
  log.info('triggering pexo sync check');
  void usePexoStore.getState().loadItems();
}

/** Starts the runtime once; later calls do nothing until it is stopped. */
export function startPexoSyncRuntime(): void {
  if (stop) return;
  const timer = setInterval(check, PEXO_SYNC_INTERVAL_MS);
  window.addEventListener('focus', check);
  let tenantId = useTenantStore.getState().context?.currentTenantId ?? null;
  const unsubscribe = useTenantStore.subscribe((state) => {
    const next = state.context?.currentTenantId ?? null;
    if (next === tenantId) return;
    const previous = tenantId;
    tenantId = next;
    if (!previous || !next) return;
    log.info('tenant switched, reloading mini-apps');
    usePexoStore.getState().reset();
    void usePexoStore.getState().loadItems({ force: true });
  });
  stop = () => {
    clearInterval(timer);
    window.removeEventListener('focus', check);
    unsubscribe();
  };
}

export function stopPexoSyncRuntime(): void {
  stop?.();
  stop = null;
}
