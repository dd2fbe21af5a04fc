// The global search panel: the keyword box, the tabs with their counts, the results of each
// kind and the history. Selecting a result records the keyword and opens its source.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { createQueryScheduler } from '../queryScheduler';
import { Highlighted } from '../highlight';
import { useSearchStore } from '../searchSources';
import { openSearchCustomerProfile, openSearchResult } from '../searchNavigation';
import {
  MIN_TEXT_SEARCH,
  type SearchKind,
  type SearchResultItem,
  type SearchTab,
} from '../searchStore';
import { useSearchPanel } from './searchPanelState';

const MAIN_TABS: SearchTab[] = ['all', 'customers', 'messages'];
const MORE_TABS: SearchKind[] = ['tasks', 'todos', 'files'];
const KINDS: SearchKind[] = ['customers', 'messages', 'tasks', 'todos', 'files'];
const PAGE = 10;
const PREVIEW = 3;

function HistoryList({ onPick }: { onPick(keyword: string): void }) {
  const { t } = useTranslation('search');
  const history = useSearchStore((s) => s.history);
  const [confirm, setConfirm] = useState<{ text: string; run(): Promise<void> } | null>(null);
  const store = useSearchStore.getState();
  return (
    <section aria-label={t('history.title')} className="flex flex-col gap-1 text-sm">
      <div className="flex items-center">
        <h3 className="font-semibold">{t('history.title')}</h3>
        {history.length > 0 && (
          <button
            type="button"
            className="ml-auto text-xs underline"
            onClick={() =>
              setConfirm({ text: t('history.clearConfirm'), run: () => store.clearHistory() })
            }
          >
            {t('history.clear')}
          </button>
        )}
      </div>
      {history.length === 0 && <p className="text-slate-500">{t('history.empty')}</p>}
      <ul>
        {history.map((entry) => (
          <li key={entry.id} className="flex items-center gap-2" data-testid="search-history">
            <button type="button" onClick={() => onPick(entry.keyword)} className="truncate">
              {entry.keyword}
            </button>
            <button
              type="button"
              className="ml-auto text-xs text-slate-500"
              aria-label={t('history.delete')}
              onClick={() =>
                setConfirm({
                  text: t('history.deleteConfirm', { keyword: entry.keyword }),
                  run: () => store.deleteHistory(entry.id),
                })
              }
            >
              ×
            </button>
          </li>
        ))}
      </ul>
      {confirm && (
        <div
          role="alertdialog"
          aria-label={confirm.text}
          className="rounded border bg-slate-50 p-2"
        >
          <p>{confirm.text}</p>
          <div className="flex justify-end gap-2">
            <button type="button" onClick={() => setConfirm(null)}>
              {t('history.cancel')}
            </button>
            <button
              type="button"
              className="font-semibold"
              onClick={() => {
                void confirm.run();
                setConfirm(null);
              }}
            >
              {t('history.confirm')}
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

/** A result's picture: the avatar when it is an address, else the title's first letter. */
function ResultAvatar({ item }: { item: SearchResultItem }) {
  const image = item.avatar && /^https?:\/\//.test(item.avatar) ? item.avatar : null;
  return image ? (
    <img src={image} alt="" className="h-8 w-8 rounded-full object-cover" />
  ) : (
    <span className="flex h-8 w-8 items-center justify-center rounded-full bg-slate-200 text-xs text-slate-600">
      {[...item.title.trim()][0] ?? '?'}
    </span>
  );
}

function ResultRow({
  item,
  keyword,
  onSelect,
  onOpenProfile,
}: {
  item: SearchResultItem;
  keyword: string;
  onSelect(): void;
  /** Customers only: the avatar opens the chat room with the profile. */
  onOpenProfile?(): void;
}) {
  const { t } = useTranslation('search');
  return (
    <li data-testid={`search-result-${item.type}`} className="flex items-center gap-2 px-2">
      {onOpenProfile ? (
        <button
          type="button"
          aria-label={t('openProfile')}
          title={t('openProfile')}
          onClick={onOpenProfile}
          className="shrink-0 rounded-full"
        >
          <ResultAvatar item={item} />
        </button>
      ) : (
        <span className="shrink-0">
          <ResultAvatar item={item} />
        </span>
      )}
      <button
        type="button"
        onClick={onSelect}
        className="flex min-w-0 flex-1 flex-col items-start rounded py-1 text-left hover:bg-slate-100"
      >
        <span className="max-w-full truncate">
          <Highlighted text={item.title} keyword={keyword} />
        </span>
        {item.subtitle && <span className="text-xs text-slate-500">{item.subtitle}</span>}
      </button>
    </li>
  );
}

export function SearchPanel() {
  const { t } = useTranslation('search');
  const navigate = useNavigate();
  const isOpen = useSearchPanel((s) => s.isOpen);
  const query = useSearchStore((s) => s.query);
  const activeTab = useSearchStore((s) => s.activeTab);
  const counts = useSearchStore((s) => s.counts);
  const groups = useSearchStore((s) => s.groups);
  const status = useSearchStore((s) => s.status);
  const selectedRoom = useSearchStore((s) => s.selectedMessageRoomId);
  const results = useSearchStore((s) => s.results);
  const [shown, setShown] = useState(PAGE);
  const [moreOpen, setMoreOpen] = useState(false);
  const scheduler = useMemo(
    () => createQueryScheduler((text) => void useSearchStore.getState().search(text)),
    [],
  );

  useEffect(() => {
    if (isOpen) void useSearchStore.getState().loadHistory();
    return () => scheduler.cancel();
  }, [isOpen, scheduler]);

  const close = () => {
    scheduler.cancel();
    useSearchPanel.getState().close();
    useSearchStore.getState().reset();
  };

  const onChange = (text: string) => {
    useSearchStore.getState().setQuery(text);
    setShown(PAGE);
    scheduler.change(text);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') scheduler.submit(query);
  };

  const select = async (item: SearchResultItem) => {
    const store = useSearchStore.getState();
    if (item.type === 'message' && activeTab === 'all') {
      store.openMessageRoom(item.id);
      return;
    }
    await store.recordHistory(query).catch(() => undefined);
    const opened = await openSearchResult(item, query, navigate);
    if (opened === 'missing-room') toast.error(t('roomNotFound'));
    else close();
  };

  const openProfile = async (item: SearchResultItem) => {
    await useSearchStore
      .getState()
      .recordHistory(query)
      .catch(() => undefined);
    await openSearchCustomerProfile(item, navigate);
    close();
  };

  const short = [...query.trim()].length < MIN_TEXT_SEARCH;
  const tabLabel = (tab: SearchTab) =>
    t('tabCount', { label: t(`tabs.${tab}`), count: counts[tab] });
  const keyword = query.trim();

  const kindList = (kind: SearchKind, limit: number) => {
    let items = groups[kind];
    if (kind === 'messages' && selectedRoom) {
      const group = results.messages.find((g) => g.roomId === selectedRoom);
      items = (group?.messages ?? []).map((m) => ({
        id: m.id,
        type: 'message' as const,
        title: m.text,
        subtitle: group?.roomName,
        metadata: { roomId: m.roomId, messageId: m.id, sequence: m.sequence },
      }));
    }
    return (
      <ul className="flex flex-col">
        {items.slice(0, limit).map((item) => (
          <ResultRow
            key={`${item.type}-${item.id}`}
            item={item}
            keyword={keyword}
            onSelect={() => void select(item)}
            onOpenProfile={item.type === 'customer' ? () => void openProfile(item) : undefined}
          />
        ))}
        {items.length > limit && activeTab !== 'all' && (
          <li>
            <button
              type="button"
              className="px-2 text-xs underline"
              onClick={() => setShown((n) => n + PAGE)}
            >
              {t('loadMore')}
            </button>
          </li>
        )}
      </ul>
    );
  };

  const body = () => {
    if (!keyword)
      return (
        <HistoryList
          onPick={(k) => {
            onChange(k);
            useSearchStore.getState().setActiveTab('all');
            scheduler.submit(k);
          }}
        />
      );
    if ((activeTab === 'messages' || activeTab === 'files') && short) {
      return <p className="text-sm text-slate-500">{t('minChars')}</p>;
    }
    if (status === 'loading' && counts.all === 0) return <p className="text-sm">{t('loading')}</p>;
    if (status === 'error')
      return (
        <p className="text-sm text-red-600">
          {useSearchStore.getState().errorMessage ?? t('failed')}
        </p>
      );
    if (activeTab !== 'all')
      return counts[activeTab] === 0 ? (
        <p className="text-sm text-slate-500">{t('noResults')}</p>
      ) : (
        kindList(activeTab, shown)
      );
    if (counts.all === 0 && status === 'success')
      return <p className="text-sm text-slate-500">{t('noResults')}</p>;
    return KINDS.filter((kind) => groups[kind].length > 0).map((kind) => (
      <section key={kind} aria-label={t(`tabs.${kind}`)} className="flex flex-col">
        <h3 className="text-xs font-semibold text-slate-500">{tabLabel(kind)}</h3>
        {kindList(kind, PREVIEW)}
        {groups[kind].length > PREVIEW && (
          <button
            type="button"
            className="self-start px-2 text-xs underline"
            onClick={() => useSearchStore.getState().setActiveTab(kind)}
          >
            {t('showAll')}
          </button>
        )}
      </section>
    ));
  };

  return (
    <Dialog.Root open={isOpen} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" />
        {/* The panel keeps one height: results arriving repaint its list, not the panel and its
            shadow, which a software-rendered display pays for on every search. */}
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed left-1/2 top-16 z-40 flex h-[80vh] w-[36rem] -translate-x-1/2 flex-col gap-2 rounded-lg bg-white p-4 shadow-xl"
        >
          <Dialog.Title className="font-semibold">{t('title')}</Dialog.Title>
          <input
            autoFocus
            aria-label={t('placeholder')}
            name="globalSearch"
            value={query}
            placeholder={t('placeholder')}
            onChange={(e) => onChange(e.target.value)}
            onKeyDown={onKey}
            className="rounded border px-2 py-1"
          />
          {keyword && (
            <div role="tablist" className="flex items-center gap-3 text-sm">
              {MAIN_TABS.map((tab) => (
                <button
                  key={tab}
                  type="button"
                  role="tab"
                  aria-selected={activeTab === tab}
                  onClick={() => useSearchStore.getState().setActiveTab(tab)}
                  className={activeTab === tab ? 'font-semibold' : ''}
                >
                  {tabLabel(tab)}
                </button>
              ))}
              <div className="relative">
                <button
                  type="button"
                  aria-haspopup="menu"
                  onClick={() => setMoreOpen((v) => !v)}
                  className={MORE_TABS.includes(activeTab as SearchKind) ? 'font-semibold' : ''}
                >
                  {MORE_TABS.includes(activeTab as SearchKind) ? tabLabel(activeTab) : t('more')} ▾
                </button>
                {moreOpen && (
                  <ul role="menu" className="absolute z-10 rounded border bg-white shadow">
                    {MORE_TABS.map((tab) => (
                      <li key={tab} role="menuitem">
                        <button
                          type="button"
                          className="whitespace-nowrap px-3 py-1"
                          onClick={() => {
                            useSearchStore.getState().setActiveTab(tab);
                            setMoreOpen(false);
                          }}
                        >
                          {tabLabel(tab)}
                        </button>
                      </li>
                    ))}
                  </ul>
                )}
              </div>
            </div>
          )}
          <div className="min-h-0 flex-1 overflow-y-auto">{body()}</div>
          <button type="button" onClick={close} className="self-end text-sm underline">
            {t('close')}
          </button>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** Ctrl/Cmd+K opens the panel (the messages screen installs it). */
export function useSearchShortcut(): void {
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        useSearchPanel.getState().open();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
