// The customer view's data: the four categories, the total, the current user and service
// number, loaded together; a full refresh at most every 30 s across mounts; reloads on every
// change notification and "lumo:data-sync-complete". Results that arrive after unmount, or after
// a newer load started, are dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { onDataSyncComplete } from '@/db/dataSyncEvent';
import { createLogger } from '@/lib/logger';
import { subscribeClientChanges } from '../clientChanges';
import type { CrmRepository } from '../crmNamespace';
import {
  cachedCategories,
  claimRefresh,
  keepCategories,
  type Categories,
} from './customerViewCache';

const log = createLogger('CustomerView');

export interface DirectoryState {
  categories: Categories | null;
  totalCount: number;
  userId: string | null;
  serviceNumberId: string | null;
}

/** The clock of the refresh interval; tests fix it. */
export const customerViewClock = { now: () => Date.now() };

export function useCustomerDirectory(crm: CrmRepository) {
  const [state, setState] = useState<DirectoryState>(() => ({
    categories: cachedCategories(),
    totalCount: 0,
    userId: null,
    serviceNumberId: null,
  }));
  const generation = useRef(0);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    const mine = ++generation.current;
    try {
      const [favorite, vip, recent, active, totalCount, userId, serviceNumberId] =
        await Promise.all([
          crm.listFavoriteClients(),
          crm.listVipClients(),
          crm.listRecentClients(),
          crm.listActiveClients(),
          crm.getClientTotalCount(),
          crm.getCurrentUserId(),
          crm.getServiceNumberId(),
        ]);
      if (!mounted.current || mine !== generation.current) return;
      const categories = { favorite, vip, recent, active };
      keepCategories(categories);
      setState({ categories, totalCount, userId, serviceNumberId });
    } catch (error) {
      log.warn('customer lists failed to load', error);
    }
  }, [crm]);

  // bursts of change notifications (a refresh notifies per step) cost one reload more at most
  const running = useRef<Promise<void> | null>(null);
  const pending = useRef(false);
  const reload = useCallback(() => {
    if (running.current) {
      pending.current = true;
      return;
    }
    running.current = load().finally(() => {
      running.current = null;
      if (pending.current && mounted.current) {
        pending.current = false;
        reload();
      }
    });
  }, [load]);

  useEffect(() => {
    mounted.current = true;
    void load();
    if (claimRefresh(customerViewClock.now())) {
      crm
        .refreshClients()
        .catch((error: unknown) => log.warn('customer refresh failed', error))
        .finally(() => {
          if (mounted.current) void load();
        });
    }
    const stopChanges = subscribeClientChanges(reload);
    const stopSync = onDataSyncComplete(reload);
    return () => {
      mounted.current = false;
      stopChanges();
      stopSync();
    };
  }, [crm, load, reload]);

  return { ...state, reload: load };
}
