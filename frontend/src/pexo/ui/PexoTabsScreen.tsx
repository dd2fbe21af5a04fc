// "/pexo": the opened mini-app tabs of the current tenant, each kept mounted while open.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router-dom';
import { useTenantStore } from '@/tenant/tenantStore';
import { usePexoStore } from '../pexoStore';
import { PexoHostView } from './PexoHostView';

export default function PexoTabsScreen() {
  const { t } = useTranslation('pexo');
  const [query, setQuery] = useSearchParams();
  const tenantId = useTenantStore((state) => state.context?.currentTenantId ?? '');
  const items = usePexoStore((state) => state.items);
  const allTabs = usePexoStore((state) => state.tabs);
  const storeActive = usePexoStore((state) => state.activeTabId);
  const status = usePexoStore((state) => state.status);
  const loadItems = usePexoStore((state) => state.loadItems);
  const openTabByPexoId = usePexoStore((state) => state.openTabByPexoId);
  const activateTab = usePexoStore((state) => state.activateTab);
  const closeTab = usePexoStore((state) => state.closeTab);
  const tabs = allTabs.filter((tab) => tab.tenantId === tenantId);
  const pexoId = query.get('pexoId');

  useEffect(() => {
    void loadItems();
  }, [loadItems]);

  useEffect(() => {
    if (!pexoId || status !== 'success') return;
    const tabId = openTabByPexoId(pexoId, tenantId);
    const next = new URLSearchParams(query);
    next.delete('pexoId');
    if (tabId) next.set('tab', tabId);
    setQuery(next, { replace: true });
  }, [pexoId, status, tenantId, openTabByPexoId, query, setQuery]);

  const wanted = query.get('tab');
  const active =
    tabs.find((tab) => tab.id === wanted) ??
    tabs.find((tab) => tab.id === storeActive) ??
    tabs[0] ??
    null;

  if (tabs.length === 0) {
    return <p className="p-6 text-slate-500">{t('tabs.empty')}</p>;
  }
  return (
    <section className="flex h-full min-h-0 flex-col">
      <div role="tablist" className="flex gap-1 border-b p-1">
        {tabs.map((tab) => (
          <span key={tab.id} className="flex items-center">
            <button
              type="button"
              role="tab"
              aria-selected={tab.id === active?.id}
              onClick={() => {
                activateTab(tab.id);
                setQuery({ tab: tab.id }, { replace: true });
              }}
              className="rounded px-2 py-1 text-sm aria-selected:bg-slate-200"
            >
              {tab.title}
            </button>
            <button
              type="button"
              aria-label={t('tabs.close')}
              onClick={() => closeTab(tab.id)}
              className="px-1 text-xs text-slate-500"
            >
              ×
            </button>
          </span>
        ))}
      </div>
      <div className="relative min-h-0 flex-1">
        {tabs.map((tab) => {
          const item = items.find((entry) => entry.id === tab.pexoId);
          return item ? (
            <PexoHostView key={tab.id} item={item} active={tab.id === active?.id} />
          ) : null;
        })}
      </div>
    </section>
  );
}
