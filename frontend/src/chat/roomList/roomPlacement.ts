// Where rooms go: a room snapshot merged into the room lists (in-service and processed rooms,
// robot rooms, groups), the in-service scopes it belongs to, and the family totals a move
// between buckets changes. Pure functions of the room list state; the callers set the patches.
import { createLogger } from '@/lib/logger';
import { currentEmployeeId, currentServiceNumberId, currentTenantId } from '../chatScope';
import { isGroupRoom, roomBucket, type ChatRoom, type RoomBucket } from '../chatTypes';
import { byNewest, mergeRoom } from '../roomMerge';
import {
  currentProcessingSnapshot,
  familyScopeKey,
  processingScopeKey,
  type RoomListState,
  type ScopeSnapshot,
} from '../stores/roomListStore';

const log = createLogger('ChatStore');

const scope = () => ({ tenantId: currentTenantId(), serviceNumberId: currentServiceNumberId() });

/** Rooms of the main list: neither groups nor rooms the robot serves. */
export function inRooms(room: ChatRoom): boolean {
  return !isGroupRoom(room) && room.sessionStatus !== 'RobotActive';
}

export function withoutDeleted(rooms: ChatRoom[]): ChatRoom[] {
  return rooms.filter((room) => room.status !== 'Delete' || isGroupRoom(room));
}

/**
 * Whether a room in service belongs to the in-service scope stored under `key`: every room for
 * "all", for "mine" the rooms waiting to be distributed and those the key's member serves.
 */
function countsUnder(key: string, snapshot: ScopeSnapshot, room: ChatRoom): boolean {
  if (snapshot.scope === 'all') return key === processingScopeKey('all');
  if (room.sessionStatus === 'DistributeActive') return true;
  return Boolean(room.agentId && key === processingScopeKey('mine', room.agentId));
}

/** Whether the room counts in the in-service scope the list shows. */
function countsInScope(room: ChatRoom, state: RoomListState): boolean {
  const snapshot = currentProcessingSnapshot(state);
  if (!snapshot || snapshot.scope === 'all') return true;
  if (room.sessionStatus === 'DistributeActive') return true;
  const member = currentEmployeeId();
  return Boolean(member && room.agentId === member);
}

const clampAdd = (value: number | null, delta: number) =>
  value === null ? null : Math.max(0, value + delta);

/** The snapshot with the room's id in or out, the same object when nothing changes. */
function withRoomId(snapshot: ScopeSnapshot, roomId: string, member: boolean): ScopeSnapshot {
  if (snapshot.roomIds.includes(roomId) === member) return snapshot;
  const ids = snapshot.roomIds.filter((id) => id !== roomId);
  return { ...snapshot, roomIds: member ? [...ids, roomId] : ids };
}

/** The in-service snapshots with the room put in or taken out of each scope it now belongs to or left. */
function snapshotPatch(
  before: ChatRoom | undefined,
  after: ChatRoom,
  state: RoomListState,
): Partial<RoomListState> {
  const inService = (room: ChatRoom | undefined) => roomBucket(room, scope()) === 'processing';
  if (!inService(before) && !inService(after)) return {};
  const next = { ...state.processingSnapshots };
  let changed = false;
  for (const [key, snapshot] of Object.entries(state.processingSnapshots)) {
    const updated = withRoomId(
      snapshot,
      after.id,
      inService(after) && countsUnder(key, snapshot, after),
    );
    if (updated !== snapshot) {
      next[key] = updated;
      changed = true;
    }
  }
  return changed ? { processingSnapshots: next } : {};
}

/** The total of `family` under `key` moved by `delta` (a total still unknown stays unknown). */
function movedTotal(
  paging: RoomListState['paging'],
  family: 'processing' | 'robot' | 'done',
  key: string | null,
  delta: number,
): RoomListState['paging'] {
  const record = key === null ? undefined : paging[family][key];
  if (!record || key === null) return paging;
  return {
    ...paging,
    [family]: { ...paging[family], [key]: { ...record, total: clampAdd(record.total, delta) } },
  };
}

/** The snapshot and total changes of one room moving from `before` to `after`. */
export function countPatch(
  before: ChatRoom | undefined,
  after: ChatRoom,
  state: RoomListState,
): Partial<RoomListState> {
  const snapshots = snapshotPatch(before, after, state);
  const from: RoomBucket = roomBucket(before, scope());
  const to: RoomBucket = roomBucket(after, scope());
  if (from === to) return snapshots;
  const delta = (bucket: RoomBucket) => (to === bucket ? 1 : 0) - (from === bucket ? 1 : 0);
  let paging = state.paging;
  for (const family of ['robot', 'done'] as const) {
    const d = delta(family);
    if (d !== 0) paging = movedTotal(paging, family, familyScopeKey(family), d);
  }
  const p = delta('processing');
  if (p !== 0 && countsInScope(p > 0 ? after : (before ?? after), state)) {
    paging = movedTotal(paging, 'processing', state.processingScopeKey, p);
  }
  log.info('[ChatListCounts][bucket-transition]', {
    roomId: after.id,
    from,
    to,
    processing: p,
    robot: delta('robot'),
    done: delta('done'),
  });
  return paging === state.paging ? snapshots : { ...snapshots, paging };
}

/** One room to place: its id and what it becomes from the room known before (null: unchanged). */
export interface Placement {
  id: string;
  next(before: ChatRoom | undefined): ChatRoom | null;
}

export interface PlacedRooms {
  /** The patch of the state, null when no room changed. */
  patch: Partial<RoomListState> | null;
  /** Each placement's room (null where it did not change). */
  placed: Array<ChatRoom | null>;
  /** A room became or stopped being a group: the group list is read again. */
  groupsMoved: boolean;
}

/**
 * Puts the rooms, in order, into the lists they belong to and maintains the counts, as one patch
 * of the state however many rooms there are; `known` finds a room not placed yet. A room placed
 * more than once ends where its last placement puts it.
 */
export function placeAll(
  placements: readonly Placement[],
  state: RoomListState,
  known: (roomId: string) => ChatRoom | undefined,
): PlacedRooms {
  const latest = new Map<string, ChatRoom>();
  const counted: RoomListState = { ...state };
  let groupsMoved = false;
  const placed = placements.map(({ id, next }) => {
    const before = latest.get(id) ?? known(id);
    const room = next(before);
    if (!room) return null;
    latest.delete(id);
    latest.set(id, room);
    Object.assign(counted, countPatch(before, room, counted));
    if (before && isGroupRoom(before) !== isGroupRoom(room)) groupsMoved = true;
    return room;
  });
  if (latest.size === 0) return { patch: null, placed, groupsMoved };
  const kept = (list: ChatRoom[]) => list.filter((entry) => !latest.has(entry.id));
  const rooms = [...latest.values()];
  const alive = (room: ChatRoom) => room.status !== 'Delete' || isGroupRoom(room);
  const patch: Partial<RoomListState> = {
    roomSnapshotsById: { ...state.roomSnapshotsById, ...Object.fromEntries(latest) },
    rooms: [...kept(state.rooms), ...rooms.filter((room) => inRooms(room) && alive(room))],
    robotRooms: [
      ...kept(state.robotRooms),
      ...rooms.filter(
        (room) => room.sessionStatus === 'RobotActive' && !isGroupRoom(room) && alive(room),
      ),
    ].sort(byNewest),
    lineGroupRooms: [...kept(state.lineGroupRooms), ...rooms.filter(isGroupRoom)],
  };
  if (counted.paging !== state.paging) patch.paging = counted.paging;
  if (counted.processingSnapshots !== state.processingSnapshots)
    patch.processingSnapshots = counted.processingSnapshots;
  return { patch, placed, groupsMoved };
}

/** The room before a snapshot merge: the stored snapshot, else the one in the room list. */
export const snapshotOrListed = (state: RoomListState) => (roomId: string) =>
  state.roomSnapshotsById[roomId] ?? state.rooms.find((room) => room.id === roomId);

/** Server snapshots merged into the rooms known, in order; rooms in `open` keep their read state. */
export function placeRooms(
  incoming: readonly ChatRoom[],
  state: RoomListState,
  open: readonly string[],
): PlacedRooms {
  const openIds = new Set(open);
  return placeAll(
    incoming.map((room) => ({
      id: room.id,
      next: (before) => mergeRoom(before, room, { open: openIds.has(room.id) }),
    })),
    state,
    snapshotOrListed(state),
  );
}

/** Merges many rooms into a list keyed by id; rooms in `open` keep their read state. */
export function mergeInto(
  current: ChatRoom[],
  incoming: ChatRoom[],
  state: RoomListState,
  open: readonly string[],
): ChatRoom[] {
  const byId = new Map(current.map((room) => [room.id, room]));
  for (const room of incoming) {
    byId.set(
      room.id,
      mergeRoom(byId.get(room.id) ?? state.roomSnapshotsById[room.id], room, {
        open: open.includes(room.id),
      }),
    );
  }
  return [...byId.values()];
}

export function snapshotsWith(state: RoomListState, rooms: ChatRoom[]): Record<string, ChatRoom> {
  const next = { ...state.roomSnapshotsById };
  for (const room of rooms) next[room.id] = room;
  return next;
}
