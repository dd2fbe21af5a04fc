// "/integration-apps": the selected tenant's integration apps, for its owner only.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useAuthStore } from '@/auth/authStore';
import { roleOf } from '@/tenant/tenantContext';
import { SmallDialog } from '@/ui/SmallDialog';
import {
  ACTION_FAILED,
  appKeyOf,
  matchesSearch,
  sortedByName,
  type IntegrationApp,
} from '../integrationAppModel';
import { integrationAppsApi } from '../integrationAppsApi';
import { useIntegrationApps } from '../useIntegrationApps';
import { AppCard } from './AppCard';
import { DetailSheet } from './DetailSheet';
import { ManageDialog } from './ManageDialog';

function useOwnedTenant(): { tenantId: string | null; owner: boolean } {
  const context = useAuthStore((state) => state.tenantContext);
  const relation = context?.tenants.find((tenant) => tenant.id === context.currentTenantId);
  if (!context || !relation) return { tenantId: null, owner: false };
  return { tenantId: relation.id, owner: roleOf(relation, context) === 'owner' };
}

export default function IntegrationAppsScreen() {
  const { t } = useTranslation('integration');
  const { tenantId, owner } = useOwnedTenant();
  if (!owner || !tenantId) {
    return (
      <main className="flex flex-1 items-center justify-center text-slate-500">
        <p role="status">{t('apps.noPermission')}</p>
      </main>
    );
  }
  return <OwnerScreen key={tenantId} tenantId={tenantId} />;
}

function OwnerScreen({ tenantId }: { tenantId: string }) {
  const { t } = useTranslation('integration');
  const { apps, state, busy, reload, run } = useIntegrationApps(tenantId, true);
  const [query, setQuery] = useState('');
  const [managing, setManaging] = useState<string | null>(null);
  const [detail, setDetail] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const shown = useMemo(
    () => sortedByName(apps).filter((app) => matchesSearch(app, query)),
    [apps, query],
  );
  const byKey = (key: string | null) =>
    key ? apps.find((app) => appKeyOf(app) === key) : undefined;

  const withIntegration = (
    app: IntegrationApp,
    body: (integrationId: string) => Promise<unknown>,
  ) => {
    const integrationId = app.installation?.integrationId;
    if (!integrationId) {
      toast.error(ACTION_FAILED);
      return null;
    }
    return () => body(integrationId);
  };

  const actOn = (app: IntegrationApp) => ({
    details: () => setDetail(appKeyOf(app)),
    subscribe: () => {
      if (!app.appId) {
        toast.error(t('apps.missingSubscribeInfo'));
        return;
      }
      const appId = app.appId;
      void run(app, 'subscribe', () => integrationAppsApi().install({ appId, tenantId }), {
        done: t('apps.subscribed'),
        failed: t('apps.subscribeFailed'),
      });
    },
    manage: () => setManaging(appKeyOf(app)),
    rotate: () => {
      const body = withIntegration(app, (id) => integrationAppsApi().rotateSecret(id));
      if (body) void run(app, 'rotate', body, { done: t('apps.rotated'), failed: ACTION_FAILED });
    },
    suspendOrResume: () => {
      const resume = app.installation?.status === 'Suspended';
      const body = withIntegration(app, (id) =>
        resume ? integrationAppsApi().resume(id) : integrationAppsApi().suspend(id),
      );
      if (body)
        void run(app, resume ? 'resume' : 'suspend', body, {
          done: resume ? t('apps.resumed') : t('apps.suspended'),
          failed: ACTION_FAILED,
        });
    },
    uninstall: () => setConfirming(appKeyOf(app)),
  });

  const managed = byKey(managing);
  const detailed = byKey(detail);
  const confirmed = byKey(confirming);

  return (
    <main className="flex flex-1 flex-col gap-3 overflow-y-auto p-4">
      <header className="flex items-center gap-2">
        <h1 className="text-lg font-semibold">{t('apps.title')}</h1>
        <input
          type="search"
          aria-label={t('apps.search')}
          placeholder={t('apps.search')}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          className="ml-auto w-72 rounded border px-2 py-1 text-sm"
        />
        <button
          type="button"
          onClick={() => void reload()}
          className="rounded border px-2 py-1 text-sm"
        >
          {t('apps.refresh')}
        </button>
      </header>
      {state.kind === 'loading' && <p role="status">{t('apps.loading')}</p>}
      {state.kind === 'error' && <p role="alert">{state.message}</p>}
      {state.kind === 'ready' && apps.length === 0 && <p role="status">{t('apps.empty')}</p>}
      {state.kind === 'ready' && apps.length > 0 && shown.length === 0 && (
        <p role="status">{t('apps.noMatch')}</p>
      )}
      {shown.length > 0 && (
        <div className="grid grid-cols-[repeat(auto-fill,minmax(18rem,1fr))] gap-3">
          {shown.map((app) => (
            <AppCard
              key={appKeyOf(app)}
              app={app}
              running={busy.get(appKeyOf(app))}
              actions={actOn(app)}
            />
          ))}
        </div>
      )}
      {managed && (
        <ManageDialog
          app={managed}
          saving={busy.get(appKeyOf(managed)) === 'save'}
          onClose={() => setManaging(null)}
          onSave={(input) =>
            void run(managed, 'save', () => integrationAppsApi().update(input), {
              done: t('apps.saved'),
              failed: ACTION_FAILED,
            }).then((saved) => saved && setManaging(null))
          }
        />
      )}
      {detailed && <DetailSheet app={detailed} onClose={() => setDetail(null)} />}
      {confirmed && (
        <SmallDialog open title={t('apps.uninstallConfirm')} onClose={() => setConfirming(null)}>
          <p className="text-sm">{t('apps.uninstallWarning')}</p>
          <div className="flex justify-end gap-2">
            <button
              type="button"
              onClick={() => setConfirming(null)}
              className="rounded border px-3 py-1.5 text-sm"
            >
              {t('apps.cancel')}
            </button>
            <button
              type="button"
              onClick={() => {
                setConfirming(null);
                const body = withIntegration(confirmed, (id) => integrationAppsApi().uninstall(id));
                if (body)
                  void run(confirmed, 'uninstall', body, {
                    done: t('apps.uninstalled'),
                    failed: ACTION_FAILED,
                  });
              }}
              className="rounded bg-red-600 px-3 py-1.5 text-sm text-white"
            >
              {t('apps.uninstall')}
            </button>
          </div>
        </SmallDialog>
      )}
    </main>
  );
}
