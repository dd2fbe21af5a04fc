// The messages screen: its room list (the four tabs with counts and dots, the in-service scope,
// the ordered rows, paging past 80 % of the list and while the rows do not fill it) beside the
// chat windows.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router-dom';
import { toast } from 'sonner';
import { useAuthStore } from '@/auth/authStore';
import { DATA_SYNC_COMPLETE_EVENT } from '@/db/dataSyncEvent';
import { createLogger } from '@/lib/logger';
import { tenantOperations } from '@/tenant/tenantOperations';
import { useTenantStore } from '@/tenant/tenantStore';
import { ownIds as currentOwnIds } from '../chatScope';
import {
  loadMoreDoneRooms,
  loadMoreProcessingRooms,
  loadMoreRobotRooms,
} from '../roomList/roomPaging';
import { loadMoreLineGroupRooms, reloadLineGroupRoomsFromDb } from '../roomList/lineGroupRooms';
import { loadRooms, refreshProcessingFromServer, whenRoomsLoaded } from '../roomList/roomLoading';
import { refreshEmployeeDirectory } from '../roomList/employeeDirectory';
import { reinitializeForScopeChange } from '../roomList/scopeReset';
import { startRoomSnapshotListener } from '../roomList/roomSnapshotListener';
import { togglePinned } from '../roomList/roomUpdates';
import { useRoomListStore, type ProcessingScope } from '../stores/roomListStore';
import { useWindowStore } from '../stores/windowStore';
import type { ChatRoom } from '../chatTypes';
import { toggleFavorite, toggleVip, customerMarkWrites } from '../customerMarks';
import { markRoomAsRead } from '../incoming/readState';
import {
  ROOM_TABS,
  orderTabRooms,
  tabHasDot,
  tabRooms,
  tenantRoleOf,
  type ListContext,
  type RoomTab,
} from '../roomListRules';
import type { RoomMenuAction } from './RoomMenu';
import { RoomRow, type RoomRowProps } from './RoomRow';
import { StorageFailureBanner } from './StorageFailureBanner';
import { usePaddedVirtualRows } from '../list/usePaddedVirtualRows';
import { MessagesView, type SelectRoom } from '../windows/MessagesView';

const log = createLogger('ChatRoomList');
const IDENTITY_PROJECTIONS_EVENT = 'lumo:identity-projections-updated';
/** A row's height before it is measured: the 40 px avatar and its padding. */
const ROW_ESTIMATE_PX = 56;
const LOAD_MORE = {
  robot: loadMoreRobotRooms,
  processing: loadMoreProcessingRooms,
  done: loadMoreDoneRooms,
  lineGroup: loadMoreLineGroupRooms,
} as const;

/** The clock the rows label their times with; tests fix it. */
export const roomListClock = { now: () => new Date() };

function useScopeFacts() {
  const context = useTenantStore((state) => state.context);
  const accountId = useAuthStore(
    (state) => state.authContext?.account.id ?? state.user?.id ?? null,
  );
  const info = context?.currentTenantInfo ?? null;
  const employeeId = context?.currentEmployee?.id ?? info?.employeeInfo?.id ?? null;
  const boss = info?.bossServiceNumber ?? null;
  const role = tenantRoleOf({
    bossOwnerId: boss?.ownerId,
    employeeId,
    tenantAccountId: info?.accountId,
    accountId,
  });
  const robotConfigured = Boolean(
    boss &&
    ['robotServiceId', 'robotId', 'robotSubId'].some(
      (key) => (boss as unknown as Record<string, unknown>)[key],
    ),
  );
  return {
    tenantId: context?.currentTenantId ?? null,
    serviceNumberId: boss?.id ?? null,
    teamRoomId: boss?.memberRoomId ?? null,
    systemRoomId: info?.systemRoomId ?? null,
    employeeId,
    role,
    robotConfigured,
  };
}

type SharedRowProps = Omit<RoomRowProps, 'room' | 'selected'>;

/** The rows of the shown tab; above 40 only those near the viewport are mounted. */
function RoomRows({
  rooms,
  row,
  activeRoomId,
  listRef,
  onScroll,
}: {
  rooms: readonly ChatRoom[];
  row: SharedRowProps;
  activeRoomId: string | null;
  listRef: MutableRefObject<HTMLUListElement | null>;
  onScroll(): void;
}) {
  const keys = useMemo(() => rooms.map((room) => room.id), [rooms]);
  const virtual = usePaddedVirtualRows<HTMLUListElement>(keys, ROW_ESTIMATE_PX);
  const { ref } = virtual;
  const attach = useCallback(
    (element: HTMLUListElement | null) => {
      listRef.current = element;
      ref(element);
    },
    [listRef, ref],
  );
  return (
    <ul
      ref={attach}
      className="min-h-0 flex-1 overflow-y-auto"
      onScroll={() => {
        virtual.onScroll();
        onScroll();
      }}
      data-testid="room-list"
    >
      {rooms.slice(virtual.start, virtual.end).map((room, i) => (
        <RoomRow
          key={virtual.rowKey(virtual.start + i)}
          {...row}
          room={room}
          selected={room.id === activeRoomId}
          rowIndex={virtual.start + i}
          style={virtual.rowStyle(virtual.start + i)}
        />
      ))}
    </ul>
  );
}

function RoomListPane({ width, onSelect }: { width: number; onSelect: SelectRoom }) {
  const { t } = useTranslation('chat');
  const [params, setParams] = useSearchParams();
  const facts = useScopeFacts();
  const [tab, setTab] = useState<RoomTab>('processing');
  const [chosenScope, setChosenScope] = useState<ProcessingScope | null>(null);
  const scope: ProcessingScope =
    facts.role === 'owner' ? 'all' : (chosenScope ?? (facts.employeeId ? 'mine' : 'all'));
  const rooms = useRoomListStore((state) => state.rooms);
  const robotRooms = useRoomListStore((state) => state.robotRooms);
  const lineGroupRooms = useRoomListStore((state) => state.lineGroupRooms);
  const snapshot = useRoomListStore((state) => state.processingSnapshots);
  const status = useRoomListStore((state) => state.status);
  const robotKey = `robot:${facts.tenantId || 'no-tenant'}:${facts.serviceNumberId || 'no-service-number'}`;
  // the robot total of the scope shown once the robot list was loaded for it
  const robotTotal = useRoomListStore((state) => state.paging.robot[robotKey]?.total);
  const activeRoomId = useWindowStore((state) => state.activeRoomId);
  const suppressed = useRoomListStore((state) => state.tenantSwitchReinitializeSuppressed);
  const names = useRoomListStore((state) => state.employeeNames);
  const signature = `${facts.tenantId ?? ''}:${facts.serviceNumberId ?? ''}`;
  const lastSignature = useRef<string | null>(null);
  const listRef = useRef<HTMLUListElement>(null);

  useEffect(() => startRoomSnapshotListener(), []);

  // Synchronised or re-projected local data: the rooms (silently), the groups and the names,
  // one reload at a time. A load under way may have read the database before the change, so the
  // reload reads after it; a change announced during a reload is read by one more reload.
  useEffect(() => {
    let running = false;
    let changedSince = false;
    const reload = async () => {
      running = true;
      do {
        changedSince = false;
        await whenRoomsLoaded();
        await Promise.allSettled([
          loadRooms({ silent: true }),
          reloadLineGroupRoomsFromDb(),
          refreshEmployeeDirectory(),
        ]);
      } while (changedSince);
      running = false;
    };
    const onChange = () => {
      if (running) changedSince = true;
      else void reload();
    };
    window.addEventListener(DATA_SYNC_COMPLETE_EVENT, onChange);
    window.addEventListener(IDENTITY_PROJECTIONS_EVENT, onChange);
    return () => {
      window.removeEventListener(DATA_SYNC_COMPLETE_EVENT, onChange);
      window.removeEventListener(IDENTITY_PROJECTIONS_EVENT, onChange);
    };
  }, []);

  // The first known scope loads the rooms; a later change reinitialises them.
  useEffect(() => {
    if (!facts.tenantId) return;
    const previous = lastSignature.current;
    lastSignature.current = signature;
    // the tenant switch reinitialises the lists itself: its new scope is taken as known
    if (suppressed && previous !== null) return;
    if (previous === null) {
      void loadRooms({ source: 'chatroom-list-first-scope-ready' });
    } else if (previous !== signature) {
      void reinitializeForScopeChange({
        source: 'chatroom-list-scope-changed',
        scopeSignature: signature,
      });
    }
  }, [facts.tenantId, signature, suppressed]);

  // The in-service first page follows the scope, role and employee.
  useEffect(() => {
    if (!facts.tenantId) return;
    if (scope === 'mine' && !facts.employeeId) return;
    refreshProcessingFromServer({
      scope,
      memberId: scope === 'mine' ? facts.employeeId : null,
      source: 'scope-selector',
    }).catch((error: unknown) => log.warn('in-service refresh failed', { error: String(error) }));
  }, [scope, facts.tenantId, facts.serviceNumberId, facts.role, facts.employeeId]);

  // The groups tab needs the channel list (whether LINE groups may be written to).
  useEffect(() => {
    if (tab !== 'lineGroup' || !facts.tenantId) return;
    tenantOperations()
      .getPersonalTenantChannelList(facts.tenantId)
      .catch((error: unknown) => log.warn('channel list failed', { error: String(error) }));
  }, [tab, facts.tenantId]);

  const ids = currentOwnIds();
  const idsKey = [...ids].join(',');
  const scopeKey = `processing:${facts.tenantId || 'no-tenant'}:${facts.serviceNumberId || 'no-service-number'}:${scope}:${scope === 'mine' ? (facts.employeeId ?? '') : 'all'}`;
  const context: ListContext = {
    tenantId: facts.tenantId,
    serviceNumberId: facts.serviceNumberId,
    role: facts.role,
    scope,
    snapshot: snapshot[scopeKey] ?? null,
    teamRoomId: facts.teamRoomId,
    systemRoomId: facts.systemRoomId,
    ownIds: ids,
  };
  // every tab's rooms (for its mark and count); only the shown tab is put in order
  const byTab = useMemo(
    () =>
      Object.fromEntries(
        ROOM_TABS.map((id) => [id, tabRooms(id, { rooms, robotRooms, lineGroupRooms }, context)]),
      ) as Record<RoomTab, ChatRoom[]>,
    // the context is rebuilt on every render from the values listed
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      rooms,
      robotRooms,
      lineGroupRooms,
      scopeKey,
      snapshot,
      facts.role,
      facts.teamRoomId,
      facts.systemRoomId,
      idsKey,
    ],
  );
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the context follows byTab's values
  const shown = useMemo(() => orderTabRooms(tab, byTab[tab], context), [tab, byTab]);
  const now = roomListClock.now();

  // A list its rows do not fill yet cannot be scrolled: its next page is loaded at once, until
  // the rows fill it or the tab has no more.
  useEffect(() => {
    const list = listRef.current;
    if (status !== 'success' || !list || list.scrollHeight > list.clientHeight) return;
    void LOAD_MORE[tab]();
  }, [tab, shown, status]);

  const open = useCallback(
    (room: ChatRoom, options?: { expandRightPanel?: boolean }) => {
      const next = new URLSearchParams(params);
      next.set('chatRoomId', room.id);
      setParams(next, { replace: true });
      onSelect(room, options);
    },
    [params, setParams, onSelect],
  );

  const markRead = useCallback(
    (room: ChatRoom) => {
      markRoomAsRead(room.id).catch(() => toast.error(t('roomList.markReadFailed')));
    },
    [t],
  );

  const onMenuAction = useCallback(
    (room: ChatRoom, action: RoomMenuAction) => {
      if (action === 'pin') {
        togglePinned(room.id);
        return;
      }
      if (action === 'markRead') {
        markRead(room);
        return;
      }
      const favorite = action === 'favorite';
      const next = favorite ? !room.isFavorite : !room.isVip;
      const [done, failed] = favorite
        ? next
          ? ['favoriteAdded', 'favoriteAddFailed']
          : ['favoriteRemoved', 'favoriteRemoveFailed']
        : next
          ? ['vipMarked', 'vipMarkFailed']
          : ['vipUnmarked', 'vipUnmarkFailed'];
      (favorite ? toggleFavorite : toggleVip)(room.id, next).then(
        () => toast.success(t(`roomMenu.${done}`)),
        () => toast.error(t(`roomMenu.${failed}`)),
      );
    },
    [markRead, t],
  );
  const marksOffered = customerMarkWrites() !== null;

  const onScroll = () => {
    const list = listRef.current;
    if (!list || useRoomListStore.getState().status !== 'success') return;
    if (list.scrollTop + list.clientHeight >= list.scrollHeight * 0.8) void LOAD_MORE[tab]();
  };

  const robotCount = robotTotal ?? byTab.robot.length;

  return (
    <section
      className="flex shrink-0 flex-col border-r"
      style={{ width }}
      aria-label={t('roomList.tabs.processing')}
      data-testid="room-list-pane"
    >
      <StorageFailureBanner />
      <div role="tablist" className="flex border-b text-sm">
        {ROOM_TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            data-tab={id}
            className={`relative flex-1 py-2 ${tab === id ? 'border-b-2 border-emerald-600 font-medium' : 'text-slate-500'}`}
            onClick={() => setTab(id)}
          >
            {t(`roomList.tabs.${id}`)}
            {id === 'robot' && facts.robotConfigured && robotCount !== null && (
              <span className="ml-1 text-xs">{robotCount}</span>
            )}
            {tabHasDot(id, byTab[id]) && (
              <span
                className="absolute right-2 top-1 h-2 w-2 rounded-full bg-red-500"
                data-testid={`tab-dot-${id}`}
              />
            )}
          </button>
        ))}
      </div>
      {tab === 'processing' && facts.role === 'secretary' && (
        <div className="flex gap-2 px-3 py-1 text-xs" role="radiogroup">
          {(['mine', 'all'] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={scope === value}
              className={scope === value ? 'font-medium text-emerald-700' : 'text-slate-500'}
              onClick={() => setChosenScope(value)}
            >
              {t(`roomList.scope.${value}`)}
            </button>
          ))}
        </div>
      )}
      <RoomRows
        rooms={shown}
        onScroll={onScroll}
        listRef={listRef}
        row={{
          tab,
          now,
          ownIds: ids,
          names,
          onOpen: open,
          onMarkRead: markRead,
          marksOffered,
          onMenuAction,
        }}
        activeRoomId={activeRoomId}
      />
      {shown.length === 0 && (
        <p className="p-4 text-center text-sm text-slate-400">
          {tab === 'robot' && !facts.robotConfigured
            ? t('roomList.robotNotConfigured')
            : status === 'loading'
              ? t('roomList.loading')
              : status === 'error'
                ? t('roomList.loadFailed')
                : t('roomList.empty')}
        </p>
      )}
    </section>
  );
}

export function MessagesScreen() {
  return (
    <MessagesView
      renderRoomList={(width, select) => <RoomListPane width={width} onSelect={select} />}
    />
  );
}

export default MessagesScreen;
