// The owner's business cards for the team home: the feature switch first, then the cards.
import { useCallback, useEffect, useRef, useState } from 'react';
import { aicardApi } from '../aicardStartup';
import type { Aicard } from '../aicardTypes';

export type OwnerCardsState =
  | { kind: 'idle' }
  | { kind: 'loading' }
  | { kind: 'disabled' }
  | { kind: 'ready'; cards: Aicard[] }
  | { kind: 'error'; text: string };

export function useOwnerCards(ownerAccountId: string): {
  state: OwnerCardsState;
  reload(): Promise<void>;
} {
  const [state, setState] = useState<OwnerCardsState>({ kind: 'idle' });
  const generation = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++generation.current;
    const apply = (next: OwnerCardsState): void => {
      if (mine === generation.current) setState(next);
    };
    if (!ownerAccountId) return apply({ kind: 'ready', cards: [] });
    apply({ kind: 'loading' });
    try {
      const api = aicardApi();
      if (!(await api.isFeatureEnabled())) return apply({ kind: 'disabled' });
      const cards = await api.listCards({
        accountId: ownerAccountId,
        ownerAccountId: ownerAccountId,
      });
      apply({ kind: 'ready', cards });
    } catch (error) {
      apply({
        kind: 'error',
        text: (error instanceof Error && error.message) || 'Owner 電子名片載入失敗',
      });
    }
  }, [ownerAccountId]);
  useEffect(() => {
    void reload();
    return () => {
      generation.current += 1;
    };
  }, [reload]);
  return { state, reload };
}
