// The tenant management panel: the tabs the viewer may open, the tab each host last showed, and
// the privilege checks of a tab opened from another tab.
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { onDataSyncComplete } from '@/db/dataSyncEvent';
import { useTenantStore } from '../tenantStore';
import { memberEntryOf, useMemberStore } from './memberStore';
import { useTeamMembers } from './useTeamMembers';
import { usePanelTabStore, type PanelHost } from './panelTabStore';
import { viewerCanManage, viewerPrivilegeOf } from './privilege';
import { adminScopeOf } from './serviceNumber';
import { loadServiceSettings } from './serviceSettings';
import {
  NATIVE_TAB_IDS,
  registeredTab,
  resolveTab,
  subscribeTabRegistry,
  tabAllowed,
  tabRegistryVersion,
  visibleTabs,
  type TabDefinition,
  type TabId,
} from './tabs';

/** Tabs shown in the bar; the rest are reached through the "全部頁籤" menu. */
export const INLINE_TAB_COUNT = 5;

export interface TenantManagementPanelProps {
  host: PanelHost;
  /** The tab asked for when the host has not shown one yet. */
  initialTab?: TabId;
}

function useTabLabel(): (tab: TabDefinition) => string {
  const { t } = useTranslation('tenant');
  return (tab) =>
    (NATIVE_TAB_IDS as readonly string[]).includes(tab.id)
      ? t(`tenantManagement.tabs.${tab.id}`)
      : (tab.label ?? tab.id);
}

export function TenantManagementPanel({ host, initialTab }: TenantManagementPanelProps) {
  const { t } = useTranslation('tenant');
  const label = useTabLabel();
  useSyncExternalStore(subscribeTabRegistry, tabRegistryVersion);
  const context = useTenantStore((state) => state.context);
  const scope = adminScopeOf(context);
  const serviceNumberId = scope?.profile.id ?? '';
  const entry = useMemberStore((state) => memberEntryOf(state.entries, serviceNumberId));
  const load = useMemberStore((state) => state.load);
  const stored = usePanelTabStore((state) => state.tabs[host]);
  const setTab = usePanelTabStore((state) => state.setTab);
  const [notice, setNotice] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);

  useEffect(() => {
    if (!serviceNumberId) return undefined;
    const reload = () => void load(serviceNumberId);
    reload();
    return onDataSyncComplete(reload);
  }, [serviceNumberId, load]);

  const members = useTeamMembers(entry.rows, scope?.viewer);
  const privilege = members && scope ? viewerPrivilegeOf(members, scope.viewer) : null;
  const manage = viewerCanManage(privilege, scope?.role ?? null);
  const tabs = visibleTabs(manage);
  useEffect(() => {
    // a manager's service settings are ready before the tab opens; its own load reports failures
    if (manage && serviceNumberId) loadServiceSettings(serviceNumberId).catch(() => undefined);
  }, [manage, serviceNumberId]);
  const active = resolveTab(stored ?? initialTab, manage);

  const openTab = useCallback(
    (id: TabId) => {
      setMenuOpen(false);
      if (id === 'quota' && !tabAllowed(id, manage)) {
        setNotice(t('tenantManagement.errors.quotaPermissionDenied'));
        return;
      }
      setNotice(null);
      setTab(host, resolveTab(id, manage));
    },
    [host, manage, setTab, t],
  );

  if (!scope) {
    return (
      <section className="p-3 text-sm" aria-label={t('admin.panelTitle')}>
        <p role="status">{t('admin.noServiceNumber')}</p>
      </section>
    );
  }

  const Content = registeredTab(active)?.Content;
  const tabButton = (tab: TabDefinition, role: 'tab' | 'menuitem') => (
    <button
      key={tab.id}
      type="button"
      role={role}
      aria-selected={role === 'tab' ? tab.id === active : undefined}
      className={
        role === 'tab'
          ? `whitespace-nowrap rounded px-2 py-1 ${tab.id === active ? 'bg-sky-100 font-medium text-sky-700' : 'hover:bg-slate-100'}`
          : `block w-full px-3 py-1.5 text-left ${tab.id === active ? 'bg-sky-50 font-medium text-sky-700' : 'hover:bg-slate-100'}`
      }
      onClick={() => openTab(tab.id)}
    >
      {label(tab)}
    </button>
  );

  return (
    <section className="flex h-full min-h-0 flex-col" aria-label={t('admin.panelTitle')}>
      <div className="flex items-center justify-between gap-2 border-b px-3 py-2 text-sm">
        <div role="tablist" aria-label={t('admin.panelTitle')} className="flex flex-wrap gap-1">
          {tabs.slice(0, INLINE_TAB_COUNT).map((tab) => tabButton(tab, 'tab'))}
        </div>
        {tabs.length > INLINE_TAB_COUNT && (
          <div className="relative shrink-0">
            <button
              type="button"
              className="rounded px-2 py-1 hover:bg-slate-100"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((open) => !open)}
            >
              {t('admin.allTabs')}
            </button>
            {menuOpen && (
              <div
                role="menu"
                aria-label={t('admin.allTabs')}
                className="absolute right-0 z-10 mt-1 min-w-[9rem] rounded border bg-white py-1 shadow"
              >
                {tabs.map((tab) => tabButton(tab, 'menuitem'))}
              </div>
            )}
          </div>
        )}
      </div>
      {notice && (
        <p role="alert" className="px-3 py-2 text-sm text-red-600">
          {notice}
        </p>
      )}
      <div role="tabpanel" className="min-h-0 flex-1 overflow-auto">
        {Content ? <Content openTab={openTab} mayOpen={(id) => tabAllowed(id, manage)} /> : null}
      </div>
    </section>
  );
}
