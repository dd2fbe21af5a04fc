// The screen's data: the selected tenant's apps with their load state, and the actions on them,
// each app's running action kept apart so that different apps may act at once.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { LOAD_FAILED, appKeyOf, type IntegrationApp } from './integrationAppModel';
import { integrationAppsApi } from './integrationAppsApi';

const log = createLogger('IntegrationApps');

export type LoadState =
  { kind: 'loading' } | { kind: 'ready' } | { kind: 'error'; message: string };
export type AppAction = 'subscribe' | 'rotate' | 'suspend' | 'resume' | 'uninstall' | 'save';

const messageOf = (error: unknown, fallback: string): string =>
  error instanceof Error && error.message.trim() ? error.message : fallback;

export function useIntegrationApps(tenantId: string | null, enabled: boolean) {
  const [apps, setApps] = useState<IntegrationApp[]>([]);
  const [state, setState] = useState<LoadState>({ kind: 'loading' });
  const [busy, setBusy] = useState<ReadonlyMap<string, AppAction>>(new Map());
  const generation = useRef(0);

  const load = useCallback(
    async (silent: boolean) => {
      if (!enabled || !tenantId) return;
      const mine = ++generation.current;
      if (!silent) setState({ kind: 'loading' });
      try {
        const next = await integrationAppsApi().list(tenantId);
        if (mine !== generation.current) return;
        setApps(next);
        setState({ kind: 'ready' });
      } catch (error) {
        if (mine !== generation.current) return;
        log.warn('list failed', error);
        if (silent) toast.error(LOAD_FAILED);
        else setState({ kind: 'error', message: messageOf(error, LOAD_FAILED) });
      }
    },
    [enabled, tenantId],
  );

  useEffect(() => {
    void load(false);
  }, [load]);

  /** Runs one action of an app; its buttons stay disabled until it ends. */
  const run = useCallback(
    async (
      app: IntegrationApp,
      action: AppAction,
      body: () => Promise<unknown>,
      texts: { done: string; failed: string },
    ): Promise<boolean> => {
      const key = appKeyOf(app);
      setBusy((current) => new Map(current).set(key, action));
      try {
        await body();
        toast.success(texts.done);
        void load(true);
        return true;
      } catch (error) {
        log.warn(`${action} failed`, key, error);
        toast.error(messageOf(error, texts.failed));
        return false;
      } finally {
        setBusy((current) => {
          const next = new Map(current);
          next.delete(key);
          return next;
        });
      }
    },
    [load],
  );

  return { apps, state, busy, reload: () => load(false), run };
}
