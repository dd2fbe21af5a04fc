// The room lists of the current tenant and service number: the rooms of the four list families,
// the last snapshot of every room seen, the load status, and each family's paging remembered per
// scope key. The operations that fill it live in `roomList/`.
import { create } from 'zustand';
import { currentServiceNumberId, currentTenantId } from '../chatScope';
import type { ChatRoom } from '../chatTypes';

export const ROOM_PAGE_SIZE = 15;
export const LINE_GROUP_PAGE_SIZE = 15;

export type ProcessingScope = 'all' | 'mine';
export type RoomFamily = 'processing' | 'robot' | 'done' | 'lineGroup';

/** The ids of the rooms the server returned for one in-service scope. */
export interface ScopeSnapshot {
  scope: ProcessingScope;
  roomIds: string[];
}

/**
 * Where a family's list stands in one scope: the cursor of its next page (weight for the rooms in
 * service, refresh time for robot and processed rooms), whether the server has more, and the
 * family's total (null while unknown).
 */
export interface ScopePaging {
  cursor: number;
  hasMore: boolean;
  total: number | null;
}

export interface RoomListState {
  rooms: ChatRoom[];
  robotRooms: ChatRoom[];
  lineGroupRooms: ChatRoom[];
  roomSnapshotsById: Record<string, ChatRoom>;
  status: 'idle' | 'loading' | 'success' | 'error';
  errorMessage: string | null;
  /** Each family's paging by scope key. */
  paging: Record<RoomFamily, Record<string, ScopePaging>>;
  /** The in-service scope the list shows, and the scope of the line groups listed. */
  processingScopeKey: string | null;
  lineGroupScopeKey: string | null;
  /** The in-service rooms by scope key. */
  processingSnapshots: Record<string, ScopeSnapshot>;
  tenantSwitchReinitializeSuppressed: boolean;
  /** Names of employees and members by id (status tags, previews). */
  employeeNames: Record<string, string>;
}

export const initialRoomListState = (): RoomListState => ({
  rooms: [],
  robotRooms: [],
  lineGroupRooms: [],
  roomSnapshotsById: {},
  status: 'idle',
  errorMessage: null,
  paging: { processing: {}, robot: {}, done: {}, lineGroup: {} },
  processingScopeKey: null,
  lineGroupScopeKey: null,
  processingSnapshots: {},
  tenantSwitchReinitializeSuppressed: false,
  employeeNames: {},
});

export const useRoomListStore = create<RoomListState>(() => initialRoomListState());

/** A scope nothing was paged in yet: first page next, more expected, total unknown. */
export const FIRST_PAGE: ScopePaging = { cursor: 0, hasMore: true, total: null };

const tenantPart = () => currentTenantId() || 'no-tenant';
const servicePart = () => currentServiceNumberId() || 'no-service-number';

export function processingScopeKey(scope: ProcessingScope, memberId?: string | null): string {
  return `processing:${tenantPart()}:${servicePart()}:${scope}:${scope === 'mine' ? (memberId ?? '') : 'all'}`;
}

export const familyScopeKey = (family: 'robot' | 'done' | 'lineGroup') =>
  `${family}:${tenantPart()}:${servicePart()}`;

/** The family's paging under `key`, undefined when nothing was paged there. */
export const pagingOf = (
  state: RoomListState,
  family: RoomFamily,
  key: string | null,
): ScopePaging | undefined => (key === null ? undefined : state.paging[family][key]);

/** The family's total in the scope it lists now (null while unknown). */
export function currentTotal(state: RoomListState, family: RoomFamily): number | null {
  const key =
    family === 'processing'
      ? state.processingScopeKey
      : family === 'lineGroup'
        ? state.lineGroupScopeKey
        : familyScopeKey(family);
  return pagingOf(state, family, key)?.total ?? null;
}

/** The in-service snapshot of the scope the list shows. */
export const currentProcessingSnapshot = (state: RoomListState): ScopeSnapshot | null =>
  (state.processingScopeKey && state.processingSnapshots[state.processingScopeKey]) || null;

/** `paging` with `family`'s record under `key` replaced by `next` merged into it. */
export function pagingWith(
  paging: RoomListState['paging'],
  family: RoomFamily,
  key: string,
  next: Partial<ScopePaging>,
): RoomListState['paging'] {
  const before = paging[family][key] ?? FIRST_PAGE;
  return { ...paging, [family]: { ...paging[family], [key]: { ...before, ...next } } };
}

/** The room under `roomId` in the snapshots or any list, or undefined. */
export function knownRoom(
  roomId: string,
  state: RoomListState = useRoomListStore.getState(),
): ChatRoom | undefined {
  const byId = (room: ChatRoom) => room.id === roomId;
  return (
    state.roomSnapshotsById[roomId] ??
    state.rooms.find(byId) ??
    state.robotRooms.find(byId) ??
    state.lineGroupRooms.find(byId)
  );
}

/** The room's last snapshot, undefined when it was never seen. */
export const roomSnapshotOf = (roomId: string): ChatRoom | undefined =>
  useRoomListStore.getState().roomSnapshotsById[roomId];
