// The customers view: the category tabs (the active one remembered), the windowed customer list,
// and on the right either the dashboard or the selected customer's profile. Cards open the
// customer's chat room; their menus toggle the favourite and VIP marks.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { toast } from 'sonner';
import { dataClient } from '@/api/dataClient';
import { buildViewPath } from '@/host/views';
import { CustomerAicardSection } from '@/aicard/ui/CustomerAicardSection';
import { SearchPanel } from '@/search/ui/SearchPanel';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { useTenantStore } from '@/tenant/tenantStore';
import { openCustomerChatRoom } from '../chatSeam';
import type { CrmRepository } from '../crmNamespace';
import type { CrmClient } from '../crmTypes';
import { CustomerCard, useCardTexts, type CardActions } from './CustomerCard';
import { isMyFavorite, useMarkToggles } from './customerMarks';
import { CustomerProfilePanel } from './CustomerProfilePanel';
import {
  CATEGORIES,
  storeCategory,
  storedCategory,
  type Categories,
  type Category,
} from './customerViewCache';
import { CustomerTaskList } from '@/tasks/ui/CustomerTasks';
import { useCustomerDirectory } from './useCustomerDirectory';
import { WindowedList } from './WindowedList';

const ROW_HEIGHT = 64;

export const percentOf = (count: number, total: number) =>
  total > 0 ? Math.round((count / total) * 100) : 0;

function findLoaded(categories: Categories | null, id: string): CrmClient | null {
  if (!categories) return null;
  for (const category of CATEGORIES) {
    const found = categories[category].items.find((client) => client.id === id);
    if (found) return found;
  }
  return null;
}

function useCrmActions(
  crm: CrmRepository,
  directory: ReturnType<typeof useCustomerDirectory>,
  select: (id: string) => void,
) {
  const { t } = useTranslation('crm');
  const navigate = useNavigate();
  const favoriteOf = (client: CrmClient) =>
    isMyFavorite(client, directory.userId, directory.serviceNumberId);

  const open = async (id: string, chatRoomId: string | null, withProfile: boolean) => {
    const opened = await openCustomerChatRoom({
      customerId: id,
      chatRoomId,
      withProfile,
      loadDetail: () => crm.getCustomerDetailById(id, {}),
      showInMessages: (roomId) =>
        navigate(
          buildViewPath('messages', { chatRoomId: roomId, expandPanel: withProfile || undefined }),
        ),
    });
    if (!opened) toast.error(t('common.noChatRoom'));
  };

  const toggles = useMarkToggles(crm);
  const scope = { userId: directory.userId, serviceNumberId: directory.serviceNumberId };
  const toggleFavorite = (id: string) =>
    toggles.toggleFavorite(findLoaded(directory.categories, id), scope);
  const toggleVip = (client: CrmClient | null) => toggles.toggleVip(client);

  const actions: CardActions = {
    onOpen: (client, withProfile) => void open(client.id, client.chatRoomId, withProfile),
    onToggleFavorite: (client) => void toggleFavorite(client.id),
    onToggleVip: (client) => void toggleVip(client),
    onViewProfile: (client) => select(client.id),
  };
  return { actions, favoriteOf, open, toggleFavorite, toggleVip };
}

function Dashboard({
  directory,
  renderList,
}: {
  directory: ReturnType<typeof useCustomerDirectory>;
  renderList(category: Category): JSX.Element;
}) {
  const { t } = useTranslation('crm');
  const total = directory.totalCount;
  const count = (category: Category) => directory.categories?.[category].totalCount ?? 0;
  const stats: Array<[string, number, Category | null]> = [
    ['dashboard.total', total, null],
    ['dashboard.favorite', count('favorite'), 'favorite'],
    ['dashboard.vip', count('vip'), 'vip'],
    ['dashboard.recent', count('recent'), 'recent'],
    ['dashboard.active', count('active'), 'active'],
  ];
  return (
    <div className="flex h-full flex-col gap-3 overflow-y-auto p-4" data-testid="crm-dashboard">
      <div className="grid grid-cols-5 gap-2">
        {stats.map(([key, value, category]) => (
          <div key={key} className="rounded border p-2" data-testid={`stat-${category ?? 'total'}`}>
            <div className="text-xs text-slate-500">{t(key)}</div>
            <div className="text-lg font-medium">{value}</div>
            {category && (
              <div className="text-xs text-slate-400" data-testid="stat-percent">
                {t('dashboard.percent', { value: percentOf(value, total) })}
              </div>
            )}
          </div>
        ))}
      </div>
      <div className="grid grid-cols-2 gap-3">
        {CATEGORIES.map((category) => (
          <div key={category} className="rounded border">
            <h3 className="border-b px-3 py-1 text-sm font-medium">{t(`list.tabs.${category}`)}</h3>
            {renderList(category)}
          </div>
        ))}
      </div>
    </div>
  );
}

export function CustomersScreen() {
  const crm = dataClient.crm;
  return <CustomerView crm={crm} />;
}

export function CustomerView({ crm }: { crm: CrmRepository }) {
  const tenantId = useTenantStore((state) => state.context?.currentTenantId ?? null);
  const { t } = useTranslation('crm');
  const [params] = useSearchParams();
  const [category, setCategory] = useState<Category>(storedCategory);
  const [selectedId, setSelectedId] = useState<string | null>(params.get('customerId'));
  const directory = useCustomerDirectory(crm);
  const cardTexts = useCardTexts();
  const { actions, favoriteOf, open, toggleFavorite, toggleVip } = useCrmActions(
    crm,
    directory,
    setSelectedId,
  );

  // a new service number has other customers
  const [serviceNumber, setServiceNumber] = useState(directory.serviceNumberId);
  useEffect(() => {
    if (directory.serviceNumberId === serviceNumber) return;
    if (serviceNumber !== null) setSelectedId(null);
    setServiceNumber(directory.serviceNumberId);
  }, [directory.serviceNumberId, serviceNumber]);

  const listOf = (which: Category, className: string) => (
    <WindowedList
      items={directory.categories?.[which].items ?? []}
      rowHeight={ROW_HEIGHT}
      label={t(`list.tabs.${which}`)}
      className={className}
      renderRow={(client) => (
        <CustomerCard
          client={client}
          favorite={favoriteOf(client)}
          actions={actions}
          texts={cardTexts}
        />
      )}
    />
  );
  const selected = useMemo(
    () => (selectedId ? findLoaded(directory.categories, selectedId) : null),
    [directory.categories, selectedId],
  );

  return (
    <div className="flex h-full">
      <aside className="flex w-80 shrink-0 flex-col border-r">
        <div className="flex items-center border-b px-3 py-2">
          <button
            type="button"
            className="ml-auto rounded border px-2 py-0.5 text-xs text-slate-600 hover:bg-slate-50"
            onClick={() => useSearchPanel.getState().open()}
          >
            {t('list.search')}
          </button>
        </div>
        <div role="tablist" className="flex border-b text-sm">
          {CATEGORIES.map((which) => (
            <button
              key={which}
              type="button"
              role="tab"
              aria-selected={category === which}
              className={`flex-1 py-2 ${category === which ? 'border-b-2 border-sky-600 font-medium' : ''}`}
              onClick={() => {
                setCategory(which);
                storeCategory(which);
              }}
            >
              {t(`list.tabs.${which}`)}
            </button>
          ))}
        </div>
        {directory.categories?.[category].items.length === 0 && (
          <p className="p-3 text-xs text-slate-400">{t('list.empty')}</p>
        )}
        {listOf(category, 'flex-1')}
      </aside>
      <main className="min-w-0 flex-1">
        {selectedId ? (
          <div className="flex h-full flex-col">
            <button
              type="button"
              className="self-start px-3 py-1 text-xs text-slate-500"
              onClick={() => setSelectedId(null)}
            >
              {t('profile.back')}
            </button>
            <CustomerProfilePanel
              key={selectedId}
              crm={crm}
              customerId={selectedId}
              client={selected}
              tasks={<CustomerTaskList customerId={selectedId} />}
              isFavorite={selected ? favoriteOf(selected) : false}
              onToggleFavorite={() => void toggleFavorite(selectedId)}
              onToggleVip={() => void toggleVip(selected)}
              onSendMessage={() => void open(selectedId, selected?.chatRoomId ?? null, false)}
              businessCards={({ accountId }) => (
                <CustomerAicardSection
                  accountId={accountId}
                  tenantId={tenantId}
                  customerId={selectedId}
                  chatRoomId={selected?.chatRoomId ?? null}
                  loadDetail={() => crm.getCustomerDetailById(selectedId, {})}
                />
              )}
            />
          </div>
        ) : (
          <Dashboard directory={directory} renderList={(which) => listOf(which, 'h-64')} />
        )}
      </main>
      <SearchPanel />
    </div>
  );
}
