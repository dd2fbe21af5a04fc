// The sidebar beside every signed-in view: the current tenant's avatar (opening the tenant panel)
// and the navigation items with their badges.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router-dom';
import { useAuthStore } from '@/auth/authStore';
import { activeViewFromPath, buildViewPath, VIEW_PATHS, type AppView } from '@/host/views';
import { createLogger } from '@/lib/logger';
import { useShellOverlayStore } from '@/pexo/overlayState';
import { SidebarPexoEntries } from '@/pexo/ui/SidebarPexoEntries';
import { SidebarIntegrationEntry } from '@/integrationApps/ui/SidebarIntegrationEntry';
import type { TenantUnreadSummary } from '../tenantOperations';
import { roleOf } from '../tenantContext';
import { badgeText, tenantDisplayOf } from '../tenantDisplay';
import { refreshTenantUnread } from '../tenantUnread';
import {
  registerSidebarSwitcher,
  registerSwitchParticipants,
  switchTenantFromUi,
  useTenantSwitchStore,
} from '../tenantSwitch';
import { TenantAvatar } from './TenantAvatar';
import { TenantPanel } from './TenantPanel';

const log = createLogger('SidebarDataSource');

type NavId = 'messages' | 'task' | 'customers' | 'todo';
const NAV_ITEMS: ReadonlyArray<{ id: NavId; view: AppView }> = [
  { id: 'messages', view: 'messages' },
  { id: 'task', view: 'tasks' },
  { id: 'customers', view: 'customers' },
  { id: 'todo', view: 'todos' },
];

/** The last counts announced by tenant and navigation item, shown until a summary arrives. */
const announced = new Map<string, number>();
const key = (tenantId: string, nav: NavId) => `${tenantId}:${nav}`;

export function Sidebar() {
  const { t } = useTranslation('layout');
  const navigate = useNavigate();
  const location = useLocation();
  const context = useAuthStore((state) => state.tenantContext);
  const switching = useTenantSwitchStore((state) => state.switching);
  const [panelOpen, setPanelOpen] = useState(false);
  const [summary, setSummary] = useState<TenantUnreadSummary | null>(null);
  const [failed, setFailed] = useState(false);
  const [, setTick] = useState(0);
  const paused = useRef(false);
  const current = context?.tenants.find((tenant) => tenant.id === context.currentTenantId) ?? null;
  const bossId =
    context?.currentTenantInfo?.bossServiceNumber?.id ?? current?.bossServiceNumberId ?? null;

  const tenantId = current?.id ?? null;

  // Asked for when the tenant or its boss service number changes; the counts that follow come
  // with the reports themselves (Creates, the statistics after a read).
  const loadSummary = useCallback(async () => {
    if (!tenantId || !bossId) {
      setSummary(null);
      return;
    }
    try {
      setFailed(false);
      const next = await refreshTenantUnread(tenantId, bossId, () => !paused.current);
      if (!next) return;
      setSummary(next);
      announced.set(key(tenantId, 'messages'), next.messageTabUnread);
    } catch (error) {
      log.warn('tenantUnreadStatistics error', error);
      setFailed(true);
    }
  }, [tenantId, bossId]);

  useEffect(() => {
    useShellOverlayStore.getState().setCovered(panelOpen);
  }, [panelOpen]);

  useEffect(() => {
    paused.current = false;
    void loadSummary();
  }, [loadSummary]);

  useEffect(() => {
    registerSidebarSwitcher((tenantId) => switchTenantFromUi(tenantId));
    registerSwitchParticipants({
      pauseSidebarUnread: () => {
        paused.current = true;
      },
      resetScopedData: (tenantId) => {
        for (const item of NAV_ITEMS) announced.set(key(tenantId, item.id), 0);
      },
    });
    return () => registerSidebarSwitcher(null);
  }, []);

  useEffect(() => {
    const onUnread = (event: Event) => {
      const detail = (
        event as CustomEvent<{ tenantId?: string; navId?: NavId; unreadCount?: number }>
      ).detail;
      if (!detail?.tenantId || !detail.navId || typeof detail.unreadCount !== 'number') return;
      if (
        detail.navId === 'messages' &&
        detail.unreadCount === 0 &&
        !announced.has(key(detail.tenantId, 'messages'))
      )
        return;
      announced.set(key(detail.tenantId, detail.navId), detail.unreadCount);
      setTick((value) => value + 1);
    };
    window.addEventListener('lumo:sidebar-unread-updated', onUnread);
    return () => window.removeEventListener('lumo:sidebar-unread-updated', onUnread);
  }, []);

  if (!context || !current) {
    return (
      <nav
        aria-label={t('sidebar.label')}
        className="flex w-16 flex-col items-center gap-2 border-r bg-slate-50 py-3 text-xs"
      >
        <p>{t('sidebar.states.noTenant')}</p>
        <button type="button" onClick={() => window.location.reload()} className="underline">
          {t('sidebar.states.reload')}
        </button>
      </nav>
    );
  }

  const otherUnread = context.tenants.some(
    (tenant) => tenant.id !== current.id && (tenant.unreadCount ?? 0) > 0,
  );
  const active = activeViewFromPath(location.pathname);
  const teamHomeOpen =
    active === 'messages' && new URLSearchParams(location.search).get('home') === '1';
  const countOf = (nav: NavId): number => {
    if (nav === 'customers' || nav === 'todo') return 0;
    const fresh = summary
      ? nav === 'messages'
        ? summary.messageTabUnread
        : summary.taskTabUnread
      : undefined;
    return announced.get(key(current.id, nav)) ?? fresh ?? 0;
  };

  return (
    <nav
      aria-label={t('sidebar.label')}
      className="relative flex w-16 flex-col items-center gap-3 border-r bg-slate-50 py-3"
    >
      <button
        type="button"
        aria-label={t('sidebar.openTenantPanel', { name: tenantDisplayOf(current).name })}
        data-tenant-id={current.id}
        onClick={() => setPanelOpen(true)}
        className="relative"
      >
        <TenantAvatar tenant={current} />
        {otherUnread && (
          <span
            title={t('sidebar.otherTenantUnread')}
            className="absolute -right-1 -top-1 h-2.5 w-2.5 rounded-full bg-red-500"
          />
        )}
      </button>
      {NAV_ITEMS.map((item) => {
        const badge = badgeText(countOf(item.id));
        return (
          <button
            key={item.id}
            type="button"
            aria-current={active === item.view && !teamHomeOpen ? 'page' : undefined}
            onClick={() => navigate(VIEW_PATHS[item.view])}
            className="relative w-12 rounded px-1 py-2 text-xs hover:bg-slate-200 aria-[current=page]:bg-slate-200"
          >
            {t(`sidebar.nav.${item.id}`)}
            {badge && (
              <span
                data-badge={item.id}
                className="absolute -right-1 -top-1 rounded-full bg-red-500 px-1 text-[10px] text-white"
              >
                {badge}
              </span>
            )}
          </button>
        );
      })}
      <button
        type="button"
        aria-current={teamHomeOpen ? 'page' : undefined}
        onClick={() => navigate(buildViewPath('messages', { home: true }))}
        className="relative w-12 rounded px-1 py-2 text-xs hover:bg-slate-200 aria-[current=page]:bg-slate-200"
      >
        {t('sidebar.nav.teamHome')}
      </button>
      <SidebarPexoEntries
        tenantId={current.id}
        current={active === 'pexo-apps'}
        fallback={
          context && roleOf(current, context) === 'owner' ? (
            <SidebarIntegrationEntry
              tenantId={current.id}
              current={active === 'integration-apps'}
            />
          ) : null
        }
      />
      {failed && (
        <button
          type="button"
          onClick={() => void loadSummary()}
          className="text-[10px] text-red-600 underline"
          title={t('sidebar.states.loadFailed')}
        >
          {t('sidebar.states.retry')}
        </button>
      )}
      {switching && (
        <div
          role="status"
          className="fixed inset-0 z-40 flex items-center justify-center bg-white/70 text-slate-700"
        >
          {t('sidebar.states.switchingTenant')}
        </div>
      )}
      <TenantPanel open={panelOpen} onClose={() => setPanelOpen(false)} />
    </nav>
  );
}
