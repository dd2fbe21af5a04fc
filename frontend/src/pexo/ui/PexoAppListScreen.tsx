// "/pexo/apps": the tenant's app list, with a split pane hosting the selected app.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { buildViewPath } from '@/host/views';
import { createLogger } from '@/lib/logger';
import { openExternal } from '@/shell';
import { roleOf } from '@/tenant/tenantContext';
import { useTenantStore } from '@/tenant/tenantStore';
import { appListDisplayName, forAppList } from '../placement';
import type { PexoItem } from '../pexoItem';
import { usePexoStore } from '../pexoStore';
import { PexoHostView } from './PexoHostView';
import { PexoIcon } from './PexoIcon';

const log = createLogger('[PEXO]');

function hostOf(url: string): string {
  try {
    return new URL(url, window.location.origin).host;
  } catch {
    return '';
  }
}

export default function PexoAppListScreen() {
  const { t } = useTranslation('pexo');
  const items = usePexoStore((state) => state.items);
  const status = usePexoStore((state) => state.status);
  const errorMessage = usePexoStore((state) => state.errorMessage);
  const loadItems = usePexoStore((state) => state.loadItems);
  const [keyword, setKeyword] = useState('');
  const [opened, setOpened] = useState<string[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [reloads, setReloads] = useState<Record<string, number>>({});
  const owner = useTenantStore((state) => {
    const context = state.context;
    const current = context?.tenants.find((tenant) => tenant.id === context.currentTenantId);
    return Boolean(context && current && roleOf(current, context) === 'owner');
  });
  const navigate = useNavigate();
  const { t: tIntegration } = useTranslation('integration');

  useEffect(() => {
    void loadItems();
  }, [loadItems]);

  const all = useMemo(() => forAppList(items), [items]);
  const visible = useMemo(() => forAppList(items, keyword), [items, keyword]);
  const byId = useMemo(() => new Map(all.map((item) => [item.id, item])), [all]);
  const selected = selectedId ? (byId.get(selectedId) ?? null) : null;

  useEffect(() => {
    if (!selectedId || visible.some((item) => item.id === selectedId)) return;
    const next = visible[0];
    setSelectedId(next ? next.id : null);
    if (next) setOpened((list) => (list.includes(next.id) ? list : [...list, next.id]));
  }, [visible, selectedId]);

  const open = (item: PexoItem) => {
    setSelectedId(item.id);
    setOpened((list) => (list.includes(item.id) ? list : [...list, item.id]));
  };
  const back = () => {
    setOpened((list) => list.filter((id) => id !== selectedId));
    setSelectedId(null);
  };

  let body;
  if (status === 'loading' && all.length === 0) {
    body = <p role="status">{t('appList.loading')}</p>;
  } else if (status === 'error' && all.length === 0) {
    body = (
      <div role="alert" className="space-y-2">
        <p>{errorMessage || t('appList.loadError')}</p>
        <button type="button" className="underline" onClick={() => void loadItems({ force: true })}>
          {t('appList.retry')}
        </button>
      </div>
    );
  } else if (all.length === 0) {
    body = <p>{t('appList.empty')}</p>;
  } else if (visible.length === 0) {
    body = <p>{t('appList.noResults')}</p>;
  } else {
    body = (
      <ul className="space-y-1">
        {visible.map((item) => (
          <li key={item.id}>
            <button
              type="button"
              data-pexo-id={item.id}
              aria-current={item.id === selectedId ? 'true' : undefined}
              onClick={() => open(item)}
              className="flex w-full items-center gap-2 rounded p-2 text-left hover:bg-slate-100 aria-[current=true]:bg-slate-200"
            >
              <PexoIcon item={item} />
              <span className="min-w-0">
                <span className="block truncate font-medium">{appListDisplayName(item)}</span>
                <span className="block truncate text-xs text-slate-500">
                  {item.description || hostOf(item.url)}
                </span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <section className="flex h-full min-h-0 flex-col">
      <header className="flex items-center gap-2 border-b p-3">
        <h1 className="text-lg font-semibold">{t('appList.title')}</h1>
        {owner && (
          <button
            type="button"
            onClick={() => navigate(buildViewPath('integration-apps'))}
            className="rounded border px-2 py-1 text-sm hover:bg-slate-100"
          >
            {tIntegration('integrationApps.entry')}
          </button>
        )}
        <input
          type="search"
          value={keyword}
          onChange={(event) => setKeyword(event.target.value)}
          placeholder={t('appList.searchPlaceholder')}
          aria-label={t('appList.searchPlaceholder')}
          className="ml-auto rounded border px-2 py-1 text-sm"
        />
        {keyword && (
          <button type="button" onClick={() => setKeyword('')} className="text-sm underline">
            {t('appList.clearSearch')}
          </button>
        )}
      </header>
      <div className="flex min-h-0 flex-1">
        <div
          className={
            selected ? 'w-64 shrink-0 overflow-auto border-r p-2' : 'flex-1 overflow-auto p-3'
          }
        >
          {body}
        </div>
        {selected && (
          <div className="flex min-w-0 flex-1 flex-col">
            <div className="flex items-center gap-2 border-b p-2">
              <PexoIcon item={selected} />
              <span className="font-medium">{appListDisplayName(selected)}</span>
              <span className="text-xs text-slate-500">{hostOf(selected.url)}</span>
              <span className="ml-auto flex gap-2 text-sm">
                <button
                  type="button"
                  onClick={() =>
                    setReloads((counts) => ({
                      ...counts,
                      [selected.id]: (counts[selected.id] ?? 0) + 1,
                    }))
                  }
                >
                  {t('appList.reloadApp')}
                </button>
                <button
                  type="button"
                  disabled={!selected.url}
                  onClick={() =>
                    void openExternal(
                      new URL(selected.url, window.location.origin).toString(),
                    ).catch((error: unknown) => log.warn('open external failed', error))
                  }
                >
                  {t('appList.openExternal')}
                </button>
                <button type="button" onClick={back}>
                  {t('appList.backToPexoList')}
                </button>
              </span>
            </div>
            <div className="relative min-h-0 flex-1" data-pexo-pane="content">
              {opened
                .map((id) => byId.get(id))
                .filter((item): item is PexoItem => Boolean(item))
                .map((item) => (
                  <PexoHostView
                    key={`${item.id}:${reloads[item.id] ?? 0}`}
                    item={item}
                    active={item.id === selectedId}
                  />
                ))}
            </div>
          </div>
        )}
      </div>
    </section>
  );
}
