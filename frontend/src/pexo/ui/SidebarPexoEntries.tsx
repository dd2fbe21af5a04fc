// The sidebar's mini-app entries: the app list (when the tenant has app-list items) and one round
// button per frame item opening it as a tab.
import { useEffect, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { buildViewPath } from '@/host/views';
import { forAppList, forFrames, appListDisplayName } from '../placement';
import { usePexoStore } from '../pexoStore';
import { PexoIcon } from './PexoIcon';

export function SidebarPexoEntries({
  tenantId,
  current,
  fallback,
}: {
  tenantId: string;
  current: boolean;
  /** Shown in place of the app list when the tenant has none. */
  fallback?: ReactNode;
}) {
  const { t } = useTranslation('layout');
  const navigate = useNavigate();
  const items = usePexoStore((state) => state.items);
  const loadItems = usePexoStore((state) => state.loadItems);
  const openTabByPexoId = usePexoStore((state) => state.openTabByPexoId);

  useEffect(() => {
    void loadItems();
  }, [loadItems, tenantId]);

  const hasAppList = forAppList(items).length > 0;
  const frames = forFrames(items);
  return (
    <>
      {!hasAppList && fallback}
      {hasAppList && (
        <button
          type="button"
          data-nav="pexo-apps"
          aria-current={current ? 'page' : undefined}
          onClick={() => navigate(buildViewPath('pexo-apps'))}
          className="relative w-12 rounded px-1 py-2 text-xs hover:bg-slate-200 aria-[current=page]:bg-slate-200"
        >
          {t('sidebar.nav.pexoApps')}
        </button>
      )}
      {frames.map((item) => (
        <button
          key={item.id}
          type="button"
          title={appListDisplayName(item)}
          aria-label={appListDisplayName(item)}
          data-pexo-frame={item.id}
          onClick={() => {
            const tab = openTabByPexoId(item.id, tenantId);
            navigate(buildViewPath('pexo', tab ? { tab } : { pexoId: item.id }));
          }}
          className="rounded-full"
        >
          <PexoIcon item={item} size={32} />
        </button>
      ))}
    </>
  );
}
