// A room's filter panel over its window: photos and videos by month, links and files with a
// search, the room's memos; up to nine items selected for a batch download, and each item's
// message shown in the chat.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { RoomTodosTab } from '@/todos/ui/RoomTodos';
import { chatRepository } from '../chatRepository';
import type { ChatRoom } from '../chatTypes';
import { messageMedia } from '../messages/mediaSeam';
import { downloadSelected, forwardSelected, openItem, openLink, viewInChat } from './filterActions';
import {
  FILTER_TABS,
  MAX_SELECTED,
  KIND_OF_TAB,
  byMonth,
  hasSource,
  messageOfItem,
  type FilterItem,
  type FilterTab,
} from './filterItems';

const log = createLogger('RoomFilter');
/** How many items of a tab the panel shows. */
export const FILTER_ITEM_LIMIT = 1000;

type Load = { status: 'loading' } | { status: 'failed' } | { status: 'ready'; items: FilterItem[] };

function useFilterItems(roomId: string, tab: FilterTab, keyword: string): Load {
  const [load, setLoad] = useState<Load>({ status: 'loading' });
  useEffect(() => {
    if (tab === 'memos') return;
    let live = true;
    setLoad({ status: 'loading' });
    chatRepository()
      .listRoomFilterItems(roomId, { kind: KIND_OF_TAB[tab], keyword, limit: FILTER_ITEM_LIMIT })
      .then((items) => {
        if (live) setLoad({ status: 'ready', items });
      })
      .catch((error: unknown) => {
        log.warn('filter items not loaded', { roomId, error: String(error) });
        if (live) setLoad({ status: 'failed' });
      });
    return () => {
      live = false;
    };
  }, [roomId, tab, keyword]);
  return load;
}

/** A photo or video thumbnail through the media layer; "invalid" when it has none or fails. */
function useThumbnail(item: FilterItem): { url?: string; invalid: boolean; fail(): void } {
  const [state, setState] = useState<{ url?: string; invalid: boolean }>({
    invalid: !hasSource(item),
  });
  useEffect(() => {
    if (!hasSource(item)) return;
    let live = true;
    messageMedia()
      .resolveUrl(messageOfItem(item), 'thumbnail')
      .then((url) => live && setState(url ? { url, invalid: false } : { invalid: true }))
      .catch(() => live && setState({ invalid: true }));
    return () => {
      live = false;
    };
  }, [item]);
  return { ...state, fail: () => setState({ invalid: true }) };
}

interface ItemProps {
  item: FilterItem;
  selected: boolean;
  onToggle(item: FilterItem, valid: boolean): void;
  onView(item: FilterItem): void;
}

function MediaTile({ item, selected, onToggle, onView }: ItemProps) {
  const { t } = useTranslation('chat');
  const thumbnail = useThumbnail(item);
  return (
    <div className="relative aspect-square" data-testid="filter-item" data-item-id={item.id}>
      {thumbnail.invalid ? (
        <div className="flex h-full w-full items-center justify-center bg-slate-100 text-xs text-slate-400">
          {t('media.filter.invalid')}
        </div>
      ) : (
        <button type="button" className="h-full w-full bg-slate-200" onClick={() => openItem(item)}>
          {thumbnail.url && (
            <img
              src={thumbnail.url}
              alt={item.title ?? ''}
              className="h-full w-full object-cover"
              onError={thumbnail.fail}
            />
          )}
          {item.kind === 'video' && (
            <span className="absolute inset-0 flex items-center justify-center text-white">▶</span>
          )}
        </button>
      )}
      <input
        type="checkbox"
        aria-label={t('media.filter.select')}
        className="absolute left-1 top-1"
        checked={selected}
        disabled={thumbnail.invalid}
        onChange={() => onToggle(item, !thumbnail.invalid)}
      />
      <button
        type="button"
        className="absolute bottom-0 right-0 bg-black/50 px-1 text-[10px] text-white"
        onClick={() => onView(item)}
      >
        {t('media.filter.viewInChat')}
      </button>
    </div>
  );
}

function ListRow({ item, selected, onToggle, onView }: ItemProps) {
  const { t } = useTranslation('chat');
  const valid = hasSource(item);
  const open = () => (item.kind === 'link' ? openLink(item.url) : openItem(item));
  return (
    <li
      className="flex items-center gap-2 border-b px-2 py-1 text-sm"
      data-testid="filter-item"
      data-item-id={item.id}
    >
      <input
        type="checkbox"
        aria-label={t('media.filter.select')}
        checked={selected}
        disabled={!valid}
        onChange={() => onToggle(item, valid)}
      />
      <button type="button" className="min-w-0 flex-1 truncate text-left" onClick={open}>
        {valid
          ? item.kind === 'link'
            ? item.url
            : item.fileName || item.title
          : t('media.filter.invalid')}
        {item.kind === 'link' && item.title && (
          <span className="ml-1 text-xs text-slate-400">{item.title}</span>
        )}
      </button>
      <button type="button" className="text-xs text-sky-600" onClick={() => onView(item)}>
        {t('media.filter.viewInChat')}
      </button>
    </li>
  );
}

export function FilterPanel({ room, onClose }: { room: ChatRoom; onClose(): void }) {
  const { t } = useTranslation('chat');
  const [tab, setTab] = useState<FilterTab>('photos');
  const [keyword, setKeyword] = useState('');
  const [selected, setSelected] = useState<FilterItem[]>([]);
  const [downloading, setDownloading] = useState(false);
  const load = useFilterItems(room.id, tab, keyword);
  const tabName = t(`media.filter.tabs.${tab}`);
  const searchable = tab === 'links' || tab === 'files';

  useEffect(() => setSelected([]), [tab, room.id]);

  const toggle = (item: FilterItem, valid: boolean) => {
    if (!valid) return;
    if (selected.some((entry) => entry.id === item.id)) {
      setSelected(selected.filter((entry) => entry.id !== item.id));
      return;
    }
    if (selected.length >= MAX_SELECTED) {
      toast.error(t('media.filter.tooMany'));
      return;
    }
    setSelected([...selected, item]);
  };
  const view = (item: FilterItem) => {
    void viewInChat(room.id, item).then((shown) => shown && onClose());
  };
  const download = () => {
    setDownloading(true);
    void downloadSelected(selected).finally(() => setDownloading(false));
  };
  const props = (item: FilterItem) => ({
    item,
    selected: selected.some((entry) => entry.id === item.id),
    onToggle: toggle,
    onView: view,
  });

  let body;
  if (tab === 'memos')
    body = <RoomTodosTab room={{ roomId: room.id, customerId: room.customerId }} />;
  else if (load.status === 'loading')
    body = <p className="p-4 text-center text-sm text-slate-400">{t('media.filter.loading')}</p>;
  else if (load.status === 'failed')
    body = <p className="p-4 text-center text-sm text-red-500">{t('media.filter.loadFailed')}</p>;
  else if (!load.items.length)
    body = (
      <p className="p-4 text-center text-sm text-slate-400">
        {t('media.filter.empty', { tab: tabName })}
      </p>
    );
  else if (tab === 'photos' || tab === 'videos')
    body = byMonth(load.items).map((group) => (
      <section key={group.month} className="mb-2" data-testid="filter-month">
        <h3 className="px-2 py-1 text-xs text-slate-500">{group.month}</h3>
        <div className="grid grid-cols-4 gap-1 px-2">
          {group.items.map((item) => (
            <MediaTile key={item.id} {...props(item)} />
          ))}
        </div>
      </section>
    ));
  else
    body = (
      <ul>
        {load.items.map((item) => (
          <ListRow key={item.id} {...props(item)} />
        ))}
      </ul>
    );

  return (
    <aside
      className="absolute inset-0 z-20 flex flex-col bg-white"
      data-testid="filter-panel"
      aria-label={t('media.filter.title')}
    >
      <header className="flex items-center border-b px-2 py-1">
        <h2 className="flex-1 text-sm font-medium">{t('media.filter.title')}</h2>
        <button type="button" aria-label={t('media.filter.close')} onClick={onClose}>
          ×
        </button>
      </header>
      <div role="tablist" className="flex gap-2 border-b px-2 text-sm">
        {FILTER_TABS.map((entry) => (
          <button
            key={entry}
            type="button"
            role="tab"
            aria-selected={tab === entry}
            className={`px-1 py-1 ${tab === entry ? 'border-b-2 border-sky-500 font-medium' : 'text-slate-500'}`}
            onClick={() => {
              setTab(entry);
              setKeyword('');
            }}
          >
            {t(`media.filter.tabs.${entry}`)}
          </button>
        ))}
      </div>
      {searchable && (
        <input
          type="search"
          className="m-2 rounded border px-2 py-1 text-sm"
          placeholder={t('media.filter.search', { tab: tabName })}
          value={keyword}
          onChange={(event) => setKeyword(event.target.value)}
        />
      )}
      <div className="min-h-0 flex-1 overflow-y-auto">{body}</div>
      {selected.length > 0 && (
        <footer className="flex items-center gap-2 border-t px-2 py-1 text-sm">
          <span className="flex-1">
            {t('media.filter.selected', { count: selected.length, max: MAX_SELECTED })}
          </span>
          <button
            type="button"
            className="rounded border px-2 py-0.5"
            onClick={() => forwardSelected(selected)}
          >
            {t('media.filter.forward')}
          </button>
          {tab === 'files' && (
            <button
              type="button"
              className="rounded bg-sky-600 px-2 py-0.5 text-white disabled:opacity-50"
              disabled={downloading}
              onClick={download}
            >
              {t('media.filter.download')}
            </button>
          )}
        </footer>
      )}
    </aside>
  );
}
