// The messages route: the room list on the left and the chat windows on the right. The view
// measures its window host on every resize to set the visible count, asks the shell for the
// minimum main-window size when a right panel opens or closes, routes room selections through
// the window actions and keeps its state across visits.
import { ConfirmDeleteDialog } from '../actions/ConfirmDeleteDialog';
import { ForwardDialog } from '../actions/ForwardDialog';
import { PreviewDialog } from '../media/PreviewDialog';
import { SearchPanel, useSearchShortcut } from '@/search/ui/SearchPanel';
import { MessageEntryForms } from '@/tasks/ui/MessageEntryForms';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate, useNavigationType, useSearchParams } from 'react-router-dom';
import { TeamHomeHost } from '@/tenant/ui/TeamHomeHost';
import { VIEW_PATHS } from '@/host/views';
import { ensureMainWindowSize } from '@/shell';
import { createLogger } from '@/lib/logger';
import type { ChatRoom } from '../chatTypes';
import { ChatWindowManager } from './ChatWindowManager';
import { TakeoverDialog } from '../service/TakeoverDialog';
import { openRightPanel, useWindowPanelStore } from './panelStore';
import { reportRoomOpened } from './roomOpenedReport';
import { keepMessagesViewState, takeMessagesViewState } from './viewState';
import { activateWindow, openWindow, replaceWindows } from './windowActions';
import {
  layoutForWidth,
  minimumMainWindowSize,
  shownWindowIds,
  ROOM_LIST_WIDTH,
} from './windowRules';
import {
  closeWindow,
  setActiveWindow,
  setLayoutMode,
  setMaxVisibleWindows,
  useWindowStore,
} from '../stores/windowStore';
import { useRoomListStore, roomSnapshotOf } from '../stores/roomListStore';

const log = createLogger('MessagesView');

export interface SelectOptions {
  /** The avatar click: a single window with its right panel. */
  expandRightPanel?: boolean;
}

export type SelectRoom = (room: ChatRoom, options?: SelectOptions) => void;

export interface MessagesViewProps {
  renderRoomList(width: number, select: SelectRoom): ReactNode;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function MessagesView({ renderRoomList }: MessagesViewProps) {
  const open = useWindowStore((state) => state.openWindows);
  const locked = useWindowStore((state) => state.lockedWindowIds);
  const active = useWindowStore((state) => state.activeWindowId);
  const layout = useWindowStore((state) => state.layoutMode);
  const maxVisible = useWindowStore((state) => state.maxVisibleWindows);
  const rooms = useRoomListStore((state) => state.roomSnapshotsById);
  const panelRoomId = useWindowPanelStore((state) => state.panelRoomId);
  const hostRef = useRef<HTMLDivElement>(null);
  const [listWidth, setListWidth] = useState(ROOM_LIST_WIDTH);
  const interaction = useRef(0);
  const panelOpen = panelRoomId !== null;

  // the state the route left: handed back when the store has no windows of its own
  useEffect(() => {
    const kept = takeMessagesViewState();
    const state = useWindowStore.getState();
    if (kept && state.openWindows.length === 0 && kept.openRoomIds.length > 0) {
      setLayoutMode(kept.layoutMode);
      void replaceWindows(kept.openRoomIds).then(() => setActiveWindow(kept.activeRoomId));
    }
    return () => {
      const now = useWindowStore.getState();
      keepMessagesViewState({
        openRoomIds: now.openWindows.filter((id) => roomSnapshotOf(id)?.roomType !== 'BUSINESS'),
        activeRoomId: now.activeWindowId,
        layoutMode: now.layoutMode,
      });
    };
  }, []);

  // the host's width decides the visible count and the room list's width
  useEffect(() => {
    const host = hostRef.current;
    if (!host || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const state = useWindowStore.getState();
      const result = layoutForWidth({
        windowWidth: window.innerWidth,
        hostWidth: host.clientWidth,
        visible: state.maxVisibleWindows,
        panelOpen: useWindowPanelStore.getState().panelRoomId !== null,
      });
      setListWidth(result.listWidth);
      if (result.visible !== state.maxVisibleWindows) setMaxVisibleWindows(result.visible);
    };
    const observer = new ResizeObserver(measure);
    observer.observe(host);
    window.addEventListener('resize', measure);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, []);

  // the shell keeps the main window large enough for a conversation and its panel
  useEffect(() => {
    void ensureMainWindowSize({
      ...minimumMainWindowSize(panelOpen),
      targetWidth: 0,
      targetHeight: 0,
    });
  }, [panelOpen]);

  // the room the route names is opened (or brought to the front), then reported open: when the
  // route names another room, or a new navigation names the same room again (a replaced entry
  // that keeps the room, as a change of the other parameters, opens nothing)
  const [params] = useSearchParams();
  const { key: navigationKey } = useLocation();
  const navigationType = useNavigationType();
  const routeRoomId = params.get('chatRoomId')?.trim() || null;
  // "expandPanel=1": the room opens with its right panel (the customer's profile from the
  // customers view and the tag management)
  const routeExpandsPanel = params.get('expandPanel') === '1';
  const handledRouteRoom = useRef<string | null>(null);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  useEffect(() => {
    if (!routeRoomId) {
      handledRouteRoom.current = null;
      return;
    }
    if (routeRoomId === handledRouteRoom.current && navigationType !== 'PUSH') return;
    handledRouteRoom.current = routeRoomId;
    const state = useWindowStore.getState();
    const opening = state.openWindows.includes(routeRoomId)
      ? activateWindow(routeRoomId)
      : openWindow(routeRoomId);
    opening
      .then(() => {
        if (!mounted.current || !useWindowStore.getState().openWindows.includes(routeRoomId))
          return;
        reportRoomOpened(routeRoomId);
        if (routeExpandsPanel) return openRightPanel(routeRoomId);
      })
      .catch((error: unknown) =>
        log.warn('route room open failed', { roomId: routeRoomId, error: errorText(error) }),
      );
  }, [routeRoomId, routeExpandsPanel, navigationKey, navigationType]);

  // "home=1": the team home (the sidebar's entry) covers the chat windows
  const navigate = useNavigate();
  const homeOpen = params.get('home') === '1';

  // Ctrl+K or Cmd+K opens the global search
  useSearchShortcut();

  // Escape closes the active window
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
      const current = useWindowStore.getState().activeWindowId;
      if (current) closeWindow(current);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const select = useCallback<SelectRoom>((room, options = {}) => {
    const turn = ++interaction.current;
    const state = useWindowStore.getState();
    if (state.openWindows.includes(room.id) && !options.expandRightPanel) {
      void activateWindow(room.id);
      return;
    }
    const opened = (() => {
      if (options.expandRightPanel) {
        setLayoutMode('single');
        return openWindow(room.id).then(() => {
          if (turn === interaction.current) return openRightPanel(room.id);
        });
      }
      setLayoutMode('multi');
      return openWindow(room.id);
    })();
    opened.catch((error: unknown) =>
      log.warn('room selection failed', { roomId: room.id, error: errorText(error) }),
    );
  }, []);

  const openById = useCallback(async (roomId: string) => {
    interaction.current += 1;
    setLayoutMode('multi');
    await openWindow(roomId);
  }, []);

  const shown = shownWindowIds({
    open: open.filter((id) => rooms[id] !== undefined),
    locked,
    active,
    layout,
    visible: maxVisible,
  });

  return (
    <div className="flex h-full min-h-0" data-testid="messages-view">
      <ForwardDialog />
      <ConfirmDeleteDialog />
      <PreviewDialog />
      {renderRoomList(listWidth, select)}
      <div ref={hostRef} className="relative min-w-0 flex-1" data-testid="chat-window-host">
        <ChatWindowManager shownIds={shown} onOpenRoom={openById} />
        {homeOpen && <TeamHomeHost onClose={() => navigate(VIEW_PATHS.messages)} />}
      </div>
      <TakeoverDialog />
      <SearchPanel />
      <MessageEntryForms />
    </div>
  );
}
