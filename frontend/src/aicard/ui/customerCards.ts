// The customer's business cards for the profile panel: a page-wide cache per tenant and account
// shown at once, a silent refresh, and the newest request winning.
import { useCallback, useEffect, useRef, useState } from 'react';
import { aicardApi } from '../aicardStartup';
import type { CustomerCardProfile } from '../aicardTypes';
import { registerSessionPart } from '@/session/accountSession';

interface CachedProfile {
  profile: CustomerCardProfile;
  time: number;
}

const cache = new Map<string, CachedProfile>();

export const customerCardKey = (accountId: string, tenantId: string | null): string =>
  tenantId ? `${tenantId}:${accountId}` : accountId;

function forgetCustomerCards(): void {
  cache.clear();
}

registerSessionPart({ name: 'customer cards', ends: ['sign-out'], drop: forgetCustomerCards });

export const resetCustomerCardsForTests = forgetCustomerCards;

export type CustomerCardsState =
  | { kind: 'loading' }
  | { kind: 'disabled' }
  | { kind: 'ready'; profile: CustomerCardProfile }
  | { kind: 'error'; text: string | null };

export function useCustomerCards(
  accountId: string | null,
  tenantId: string | null,
): { state: CustomerCardsState; reload(): Promise<void> } {
  const key = accountId ? customerCardKey(accountId, tenantId) : null;
  const cached = key ? cache.get(key) : undefined;
  const [state, setState] = useState<CustomerCardsState>(
    cached ? { kind: 'ready', profile: cached.profile } : { kind: 'loading' },
  );
  const generation = useRef(0);

  const reload = useCallback(async () => {
    if (!key || !accountId) return;
    const mine = ++generation.current;
    const apply = (next: CustomerCardsState): void => {
      if (mine === generation.current) setState(next);
    };
    try {
      const api = aicardApi();
      if (!(await api.isFeatureEnabled())) return apply({ kind: 'disabled' });
      const profile = await api.getCustomerProfile({ accountId, tenantId: tenantId ?? '' });
      if (profile.state === 'UNRESOLVED') {
        if (!cache.has(key)) apply({ kind: 'error', text: null });
        return;
      }
      cache.set(key, { profile, time: Date.now() });
      apply({ kind: 'ready', profile });
    } catch (error) {
      // a cached copy stays on screen
      if (!cache.has(key))
        apply({ kind: 'error', text: error instanceof Error ? error.message : null });
    }
  }, [key, accountId, tenantId]);

  useEffect(() => {
    void reload();
    const onFocus = () => void reload();
    window.addEventListener('focus', onFocus);
    return () => {
      window.removeEventListener('focus', onFocus);
      generation.current += 1;
    };
  }, [reload]);

  return { state, reload };
}
