// One window's message list: date separators, the unread divider, virtualisation above 40 items
// (viewport ± 600 px mounted, measured heights replacing estimates), older pages that keep the
// position, the initial scroll, following new messages, the highlight and the new-message tip.
// While a long list scrolls its mounted rows keep their elements: each row's React key is its
// place in the window, so a scroll hands the same elements other messages instead of creating
// and dropping elements every frame, which WebKit frees only much later. Not a pool whose rows
// keep their element while in view: the window's order would then move elements in the
// document, and WebKit keeps nearly as much of each move as of a new element.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import type { MessageLoadStatus } from '../stores/roomMessagesStore';
import { ownIds } from '../chatScope';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import {
  buildListItems,
  dividerMessageId,
  ItemEstimates,
  newMessageCount,
  reestimated,
  regroupedKeys,
  type ListItemCache,
} from './listItems';
import { ListRow, type MessageRowItem } from './ListRow';
import { useScrollViewport } from './useVirtualRows';
import {
  DIVIDER_MARGIN_PX,
  VIRTUALIZE_ABOVE,
  applyMeasurements,
  landingOf,
  mountedRange,
  offsetsOf,
} from './virtualWindow';

export const AT_BOTTOM_PX = 32;
export const LOAD_OLDER_PX = 24;
export const HIGHLIGHT_MS = 3000;
const BOTTOM_FRAMES = 8;
/** How long a smooth scroll to the latest may take before the end is taken at once. */
const SETTLE_MS = 800;
const HIGHLIGHT_FRAMES = 6;

/** The clock the date separators are labelled with; tests fix it. */
export const messageListClock = { now: () => new Date() };

export type { MessageRowItem };

export interface MessageListProps {
  room: ChatRoom;
  messages: readonly ChatMessage[];
  loadStatus?: MessageLoadStatus;
  loadError?: string;
  olderStatus?: MessageLoadStatus;
  olderError?: string;
  hasOlder: boolean;
  highlightedId: string | null;
  topSlot?: ReactNode;
  onLoadOlder(): void;
  onHighlightDone(messageId: string): void;
  renderMessage(item: MessageRowItem, highlighted: boolean): ReactNode;
}

const frame = (run: () => void) =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : setTimeout(run, 16);

/**
 * To the end, again over 8 frames to absorb late layout; `moved` follows every step, `settled`
 * the last one.
 */
function scrollToBottom(element: HTMLElement, moved: () => void, settled?: () => void): void {
  let frames = 0;
  const step = () => {
    element.scrollTop = element.scrollHeight;
    moved();
    frames += 1;
    if (frames < BOTTOM_FRAMES) frame(step);
    else settled?.();
  };
  step();
}

const isAtBottom = (element: HTMLElement) =>
  element.scrollHeight - element.scrollTop - element.clientHeight <= AT_BOTTOM_PX;

export const MessageList = memo(function MessageList(props: MessageListProps) {
  const { t } = useTranslation('chat');
  const { messages, hasOlder, olderStatus, highlightedId, onLoadOlder, onHighlightDone } = props;
  const heights = useRef(new Map<string, number>());
  const estimates = useRef(new ItemEstimates());
  // whether the estimates handed out before any row was measured have been given again from the
  // heights the first measured rows taught
  const estimatesLearnt = useRef(false);
  const [measureVersion, setMeasureVersion] = useState(0);
  // the viewport size, and a width change dropping the measurements
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const {
    viewport,
    attach: attachScroller,
    syncViewport,
  } = useScrollViewport(scrollRef, () => {
    heights.current.clear();
    estimates.current.clear();
    estimatesLearnt.current = false;
    setMeasureVersion((v) => v + 1);
  });
  // the read state the window opened with: opening marks the room read right after
  const readState = useRef({
    lastReadMessageId: props.room.lastReadMessageId,
    unreadCount: props.room.unreadCount,
  });
  const divider = useRef<string | null | undefined>(undefined);
  if (divider.current === undefined && messages.length > 0)
    divider.current = dividerMessageId(messages, readState.current, ownIds());
  const [dividerDismissed, setDividerDismissed] = useState(false);
  const dividerId = dividerDismissed ? null : (divider.current ?? null);
  const initialDone = useRef(false);
  // the first scroll to the end, until its last frame or a scroll of the user's: the rows at the
  // end are the ones mounted; `pinnedTop` is where the list put itself last
  const pinnedToEnd = useRef(false);
  const pinnedTop = useRef(0);
  const atBottomRef = useRef(true);
  const [atBottom, setAtBottom] = useState(true);
  const [leftAtId, setLeftAtId] = useState<string | null>(null);
  // the message at the top of the viewport when an older page was asked for, and where it stood
  const olderAnchor = useRef<{
    key: string | null;
    offset: number;
    height: number;
    first?: string;
  } | null>(null);
  const autoOlderDone = useRef(false);
  const [flashId, setFlashId] = useState<string | null>(null);

  const itemCache = useRef<ListItemCache>(new WeakMap());
  const items = useMemo(
    () =>
      buildListItems(messages, {
        now: messageListClock.now(),
        dividerBeforeId: dividerId,
        topSlot: Boolean(props.topSlot),
        cache: itemCache.current,
      }),
    [messages, dividerId, props.topSlot],
  );
  // a message that starts or stops starting its sender group (the oldest one, once a page is put
  // in front of it) changes height: its measurement is dropped and it is estimated as the kind it
  // is now, so that its row is not measured once more than the others
  const builtItems = useRef(items);
  if (builtItems.current !== items) {
    for (const key of regroupedKeys(builtItems.current, items)) {
      heights.current.delete(key);
      estimates.current.forget(key);
    }
    builtItems.current = items;
  }
  // the message a reply quotes, by id; the index is built once a mounted reply asks for it
  const replyTargetOf = useMemo(() => {
    let byId: Map<string, ChatMessage> | null = null;
    return (id: string) => (byId ??= new Map(messages.map((m) => [m.id, m]))).get(id);
  }, [messages]);
  const dismissDivider = useCallback(() => setDividerDismissed(true), []);
  const virtual = items.length > VIRTUALIZE_ABOVE;
  // the heights and offsets change with the items and the measurements, not with the scroll
  const itemHeights = useMemo(
    () => items.map((item) => heights.current.get(item.key) ?? estimates.current.of(item)),
    // `measureVersion` counts the changes of the height cache
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [items, measureVersion],
  );
  const { offsets, total } = useMemo(() => offsetsOf(itemHeights), [itemHeights]);
  // an older page just prepended: the rows around where the anchor is about to be put back, not
  // those at the top that the list shows for a moment (each would be drawn and measured in vain)
  const anchor = olderAnchor.current;
  const anchorIndex =
    anchor?.key && anchor.first !== messages[0]?.id
      ? items.findIndex((item) => item.key === anchor.key)
      : -1;
  // where the list is about to stand: at an older page's anchor, or before the first scroll (and
  // while it holds the end) where that scroll lands, so that the first rows mounted are the ones
  // shown and not those at the top of the new element
  const landing = landingOf({
    initial: !initialDone.current,
    pinnedToEnd: pinnedToEnd.current,
    targetShown: Boolean(highlightedId && messages.some((m) => m.id === highlightedId)),
    divider: divider.current ? items.findIndex((item) => item.kind === 'unread') : -1,
    offsets,
    total,
    height: scrollRef.current?.clientHeight || viewport.height || window.innerHeight,
  });
  const [start, end] = mountedRange(
    itemHeights,
    offsets,
    scrollRef.current,
    landing === undefined || scrollRef.current ? viewport : { ...viewport, height: landing.height },
    anchor && anchorIndex >= 0
      ? Math.max(0, offsets[anchorIndex]! - anchor.offset)
      : landing?.scrollTop,
  );
  const lastId = messages[messages.length - 1]?.id;
  const firstId = messages[0]?.id;

  const itemTop = useCallback(
    (key: string): { top: number; height: number } | null => {
      const element = scrollRef.current;
      const node = element?.querySelector<HTMLElement>(`[data-key="${CSS.escape(key)}"]`);
      if (node) return { top: node.offsetTop, height: node.offsetHeight };
      const index = items.findIndex((item) => item.key === key);
      return index < 0 ? null : { top: offsets[index]!, height: itemHeights[index]! };
    },
    [items, offsets, itemHeights],
  );

  const requestOlder = useCallback(() => {
    const element = scrollRef.current;
    if (!element || !hasOlder || olderStatus === 'loading') return;
    const boxTop = element.getBoundingClientRect().top;
    const seen = [...element.querySelectorAll<HTMLElement>('[data-row-id]')].find(
      (node) => node.getBoundingClientRect().bottom > boxTop,
    );
    olderAnchor.current = {
      key: seen?.dataset.rowId ?? null,
      offset: seen ? seen.getBoundingClientRect().top - boxTop : 0,
      height: element.scrollHeight,
      first: firstId,
    };
    onLoadOlder();
  }, [hasOlder, olderStatus, onLoadOlder, firstId]);

  // a smooth scroll to the latest ends at the bottom estimated when it began: once it arrives (or
  // has had its time), the end is taken again over 8 frames, as the heights measured on the way
  // move it
  const settling = useRef<ReturnType<typeof setTimeout> | null>(null);
  const settleAtBottom = () => {
    const element = scrollRef.current;
    if (settling.current) clearTimeout(settling.current);
    settling.current = null;
    if (element) scrollToBottom(element, syncViewport);
  };
  useEffect(
    () => () => {
      if (settling.current) clearTimeout(settling.current);
    },
    [],
  );

  const onScroll = () => {
    const element = scrollRef.current;
    if (!element) return;
    if (pinnedToEnd.current && element.scrollTop !== pinnedTop.current) pinnedToEnd.current = false;
    const bottom = isAtBottom(element);
    if (bottom && settling.current) settleAtBottom();
    if (bottom !== atBottomRef.current) {
      atBottomRef.current = bottom;
      setAtBottom(bottom);
      setLeftAtId(bottom ? null : (lastId ?? null));
    }
    // an anchor waits only for a page under way: a request the loader let go (another load of
    // the room was running) is asked again, else the list would never ask for older pages again
    const waiting =
      olderAnchor.current && (olderStatus === 'loading' || olderAnchor.current.first !== firstId);
    if (initialDone.current && element.scrollTop <= LOAD_OLDER_PX && !waiting) requestOlder();
    syncViewport();
  };

  // measured heights replace estimates; the first visible item keeps its place
  const layoutRef = useRef({ items, offsets, itemHeights });
  layoutRef.current = { items, offsets, itemHeights };
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element || !virtual) return;
    const layout = layoutRef.current;
    const boxTop = element.getBoundingClientRect().top;
    // the mounted items: the children between the spacers, in the order of items[start, end)
    const nodes: HTMLElement[] = [];
    for (const child of element.children)
      if (child instanceof HTMLElement && child.dataset.listItem) nodes.push(child);
    const rects = nodes.map((node) => node.getBoundingClientRect());
    const measured = nodes.map((node, i) => ({
      key: node.dataset.key!,
      index: start + i,
      height: rects[i]!.height,
    }));
    const byKey = new Map(measured.map((row) => [row.key, layout.items[row.index]!]));
    // the first item the user sees, from the document itself (the offsets still hold estimates)
    const seen = rects.findIndex((rect) => rect.bottom > boxTop);
    const firstVisible = seen >= 0 ? measured[seen]!.index : (measured.at(-1)?.index ?? -1) + 1;
    for (const row of measured)
      if (!heights.current.has(row.key)) estimates.current.learn(byKey.get(row.key)!, row.height);
    const applied = applyMeasurements(
      heights.current,
      measured,
      (key) => estimates.current.of(byKey.get(key)!),
      firstVisible,
    );
    let { changed, correction } = applied;
    // the rows not measured yet were estimated before anything was learnt: given again from what
    // the first rows taught, the next render mounts the rows that fill the view at once instead
    // of a few more on each of several measuring passes
    if (!estimatesLearnt.current && measured.length > 0) {
      estimatesLearnt.current = true;
      const given = reestimated(
        layout.items,
        layout.itemHeights,
        heights.current,
        estimates.current,
      );
      changed ||= given.changed;
      correction += given.above(firstVisible);
    }
    if (correction !== 0) {
      element.scrollTop += correction;
      syncViewport();
    }
    if (changed) setMeasureVersion((v) => v + 1);
  }, [virtual, items, start, end, measureVersion, syncViewport]);

  // while the first scroll holds the end, each render's rows (their measured heights, the
  // estimates given again) are laid out from the end, where the mounted rows are
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element || !pinnedToEnd.current) return;
    element.scrollTop = element.scrollHeight;
    pinnedTop.current = element.scrollTop;
  });

  // an older page was prepended: the same visual position, from the real heights in the
  // document (after the measurements, whose scroll correction it replaces)
  useLayoutEffect(() => {
    const element = scrollRef.current;
    const anchor = olderAnchor.current;
    if (!element || !anchor) return;
    if (anchor.first !== firstId) {
      const node = anchor.key
        ? element.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(anchor.key)}"]`)
        : null;
      if (node) {
        const boxTop = element.getBoundingClientRect().top;
        element.scrollTop += node.getBoundingClientRect().top - boxTop - anchor.offset;
      } else {
        element.scrollTop += element.scrollHeight - anchor.height;
      }
      olderAnchor.current = null;
      syncViewport();
    } else if (olderStatus !== 'loading') {
      olderAnchor.current = null;
    }
    // `hasOlder` too: a page may land before its loading state is shown (the loader shows it a
    // task later), and a last, empty page then leaves no anchor behind
  }, [firstId, olderStatus, hasOlder, syncViewport]);

  // the first scroll once messages exist: the highlight, else the divider, else the bottom
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element || initialDone.current || messages.length === 0) return;
    initialDone.current = true;
    if (highlightedId && messages.some((m) => m.id === highlightedId)) return;
    const target = divider.current ? itemTop('unread') : null;
    if (target) element.scrollTop = Math.max(0, target.top - DIVIDER_MARGIN_PX);
    else {
      pinnedToEnd.current = true;
      const moved = () => {
        pinnedTop.current = element.scrollTop;
        syncViewport();
      };
      scrollToBottom(element, moved, () => {
        pinnedToEnd.current = false;
      });
    }
    atBottomRef.current = isAtBottom(element);
    syncViewport();
  }, [messages, highlightedId, itemTop, syncViewport]);

  // a short first page loads the older one once
  useEffect(() => {
    const element = scrollRef.current;
    if (!element || !initialDone.current || autoOlderDone.current || !hasOlder) return;
    if (element.scrollHeight <= element.clientHeight + LOAD_OLDER_PX) {
      autoOlderDone.current = true;
      requestOlder();
    }
  }, [messages.length, hasOlder, requestOlder]);

  // new messages at the bottom are followed while no divider is shown; the user's own send is
  // brought into view wherever the list was read
  const followed = useRef(lastId);
  const newest = messages[messages.length - 1];
  const ownSend = newest?.sender === 'me' && newest.status === 'sending';
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (followed.current === lastId) return;
    const appended = followed.current !== undefined;
    followed.current = lastId;
    if (!element || !appended || !initialDone.current) return;
    if (ownSend || (!dividerId && atBottomRef.current)) scrollToBottom(element, syncViewport);
  }, [lastId, ownSend, dividerId, syncViewport]);

  // the highlighted message in the middle of the viewport, marked for 3000 ms
  useEffect(() => {
    const element = scrollRef.current;
    if (!element || !highlightedId || !messages.some((m) => m.id === highlightedId)) return;
    let cancelled = false;
    let attempts = 0;
    const place = () => {
      if (cancelled) return;
      const target = itemTop(highlightedId);
      if (target)
        element.scrollTop = Math.max(0, target.top - (element.clientHeight - target.height) / 2);
      syncViewport();
      attempts += 1;
      const mounted = element.querySelector(`[data-key="${CSS.escape(highlightedId)}"]`);
      if (!mounted && attempts < HIGHLIGHT_FRAMES) frame(place);
    };
    place();
    setFlashId(highlightedId);
    const timer = setTimeout(() => {
      setFlashId(null);
      onHighlightDone(highlightedId);
    }, HIGHLIGHT_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
    // itemTop changes with every render: placing once per highlight is enough
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [highlightedId, messages.length > 0]);

  const toLatest = () => {
    const element = scrollRef.current;
    setDividerDismissed(true);
    if (!element) return;
    element.scrollTo({ top: element.scrollHeight, behavior: 'smooth' });
    if (settling.current) clearTimeout(settling.current);
    settling.current = setTimeout(settleAtBottom, SETTLE_MS);
  };

  const newCount = newMessageCount(messages, leftAtId);

  if (messages.length === 0) {
    const text =
      props.loadStatus === 'error'
        ? props.loadError || t('windows.list.loadFailed')
        : props.loadStatus === 'success'
          ? t('windows.list.empty')
          : t('windows.list.loading');
    return (
      <div
        className="flex min-h-0 flex-1 items-center justify-center text-sm text-slate-400"
        data-testid="message-list-state"
      >
        {text}
      </div>
    );
  }

  const last = end > 0 ? offsets[end - 1]! + itemHeights[end - 1]! : 0;

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      <div
        ref={attachScroller}
        className="relative min-h-0 flex-1 overflow-y-auto px-3"
        style={{ overflowAnchor: 'none' }}
        onScroll={onScroll}
        data-testid="message-list"
        data-virtual={virtual ? 'true' : 'false'}
      >
        {virtual && <div style={{ height: offsets[start] ?? 0 }} aria-hidden />}
        {items.slice(start, end).map((item, slot) => (
          <ListRow
            key={virtual ? `slot-${slot}` : item.key}
            item={item}
            flashed={item.kind === 'message' && flashId === item.message.id}
            replyTarget={
              item.kind === 'message' && item.message.replyToId
                ? replyTargetOf(item.message.replyToId)
                : undefined
            }
            topSlot={item.kind === 'top' ? props.topSlot : null}
            onDismissDivider={dismissDivider}
            renderMessage={props.renderMessage}
          />
        ))}
        {virtual && <div style={{ height: Math.max(0, total - last) }} aria-hidden />}
      </div>
      {/* outside the scrolled content, so they move no message */}
      {olderStatus === 'loading' && (
        <p className="absolute inset-x-0 top-0 z-10 py-1 text-center text-xs text-slate-400">
          {t('windows.list.olderLoading')}
        </p>
      )}
      {olderStatus === 'error' && (
        <p
          className="absolute inset-x-0 top-0 z-10 bg-white/80 py-1 text-center text-xs text-red-500"
          data-testid="older-error"
        >
          {props.olderError || t('windows.list.olderFailed')}
        </p>
      )}
      {!atBottom && initialDone.current && (
        <div className="absolute bottom-3 right-4 flex flex-col items-end gap-2">
          <button
            type="button"
            className="rounded-full bg-emerald-600 px-3 py-1 text-xs text-white shadow"
            data-testid="new-message-tip"
            onClick={toLatest}
          >
            {newCount > 0
              ? t('windows.list.newMessages', { count: newCount })
              : t('windows.list.backToLatest')}
          </button>
        </div>
      )}
    </div>
  );
});
