// Changes of single rooms in the room lists: local patches, service changes the user made,
// server snapshots merged in, a room's refresh from the server, dissolution, pin and draft.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { isGroupRoom, type ChatRoom } from '../chatTypes';
import { knownRoom, useRoomListStore, type RoomListState } from '../stores/roomListStore';
import { openRoomIdsOf } from '../stores/windowStore';
import { scheduleLineGroupReload } from './lineGroupRooms';
import { listGeneration } from './listGeneration';
import {
  countPatch,
  placeAll,
  placeRooms,
  snapshotOrListed,
  type PlacedRooms,
} from './roomPlacement';

const log = createLogger('ChatStore');

const get = () => useRoomListStore.getState();
const set = (patch: Partial<RoomListState>) => useRoomListStore.setState(patch);
const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const roomFlights = new Map<
  string,
  { preserveReadState: boolean; run: Promise<ChatRoom | null> }
>();

/** Forgets the room refreshes under way (scope change, reset). */
export function dropRoomRefreshes(): void {
  roomFlights.clear();
}

/** Sets a placement's patch; a room that became or stopped being a group reloads the groups. */
function commit({ patch, groupsMoved }: PlacedRooms): void {
  if (groupsMoved) scheduleLineGroupReload();
  if (patch) set(patch);
}

/** Patches a known room in place (its lists stay; the totals follow a change of bucket). */
export function updateRoom(roomId: string, patch: Partial<ChatRoom>): void {
  const state = get();
  const existing =
    state.roomSnapshotsById[roomId] ?? state.rooms.find((room) => room.id === roomId);
  if (!existing) return;
  const next = { ...existing, ...patch, id: roomId };
  set({
    roomSnapshotsById: { ...state.roomSnapshotsById, [roomId]: next },
    rooms: state.rooms.map((room) => (room.id === roomId ? next : room)),
    robotRooms: state.robotRooms.map((room) => (room.id === roomId ? next : room)),
    lineGroupRooms: state.lineGroupRooms.map((room) => (room.id === roomId ? next : room)),
    ...countPatch(existing, next, state),
  });
}

/**
 * Applies a service change the user made (claim, takeover, end, handover) as it is: unlike a
 * server snapshot nothing of the old service state is kept, and the room moves between lists.
 */
export function applyServiceChange(roomId: string, patch: Partial<ChatRoom>): ChatRoom | null {
  return applyServiceChanges([{ roomId, patch }])[0] ?? null;
}

/**
 * Service changes of many rooms (or one room many times), in order, as one update of the store;
 * answers each change's room, null for a room that is not known.
 */
export function applyServiceChanges(
  changes: ReadonlyArray<{ roomId: string; patch: Partial<ChatRoom> }>,
): Array<ChatRoom | null> {
  const state = get();
  const placed = placeAll(
    changes.map(({ roomId, patch }) => ({
      id: roomId,
      next: (before) => (before ? { ...before, ...patch, id: roomId } : null),
    })),
    state,
    (roomId) => knownRoom(roomId, state),
  );
  commit(placed);
  return placed.placed;
}

/** Replaces a known room by `room` (no merge), moving it between the lists as its state says. */
export function replaceRoom(room: ChatRoom): void {
  const state = get();
  commit(placeAll([{ id: room.id, next: () => room }], state, snapshotOrListed(state)));
}

export function upsertRoomSnapshot(room: ChatRoom): void {
  upsertRoomSnapshots([room]);
}

/** Merges server snapshots (as many as came together) into the store in one update. */
export function upsertRoomSnapshots(rooms: readonly ChatRoom[]): void {
  const valid = rooms.filter((room) => room && typeof room.id === 'string' && room.id);
  if (valid.length === 0) return;
  commit(placeRooms(valid, get(), openRoomIdsOf()));
}

export function refreshRoom(
  roomId: string,
  options: { silent?: boolean; preserveReadState?: boolean } = {},
): Promise<ChatRoom | null> {
  const preserveReadState = options.preserveReadState ?? true;
  const running = roomFlights.get(roomId);
  if (running && !(running.preserveReadState && !preserveReadState)) return running.run;
  const generation = listGeneration();
  const run = (async () => {
    if (running) await running.run.catch(() => null);
    if (!options.silent) updateRoom(roomId, { hydrationStatus: 'loading' });
    try {
      const chat = chatRepository();
      const fetched = await chat.getRoomById(roomId, { refresh: true });
      if (generation !== listGeneration()) return null;
      if (!fetched) {
        if (!options.silent) updateRoom(roomId, { hydrationStatus: 'failed' });
        return null;
      }
      const [room] = await chat.hydrateRoomsWithCrmProjection([fetched]);
      const placed = placeRooms(
        [{ ...room!, hydrationStatus: 'hydrated' }],
        get(),
        openRoomIdsOf(),
      );
      if (!preserveReadState) {
        const merged = placed.patch!.roomSnapshotsById![roomId]!;
        merged.unreadCount = room!.unreadCount;
        merged.isRead = room!.isRead;
      }
      commit(placed);
      log.info('[ChatListCounts][refresh-room-response]', {
        roomId,
        sessionStatus: room!.sessionStatus,
      });
      if (isGroupRoom(room!)) log.info('[LineGroupRooms][refreshRoom-snapshot]', { roomId });
      return get().roomSnapshotsById[roomId] ?? null;
    } catch (error) {
      log.warn('room refresh failed', { roomId, error: errorText(error, '') });
      if (!options.silent) updateRoom(roomId, { hydrationStatus: 'failed' });
      return null;
    }
  })().finally(() => {
    if (roomFlights.get(roomId)?.run === run) roomFlights.delete(roomId);
  });
  roomFlights.set(roomId, { preserveReadState, run });
  return run;
}

export async function markRoomDissolved(roomId: string): Promise<void> {
  await chatRepository().local.markRoomDeleted(roomId);
  const state = get();
  const existing = state.roomSnapshotsById[roomId];
  set({
    rooms: state.rooms.filter((room) => room.id !== roomId),
    robotRooms: state.robotRooms.filter((room) => room.id !== roomId),
    lineGroupRooms: state.lineGroupRooms.filter((room) => room.id !== roomId),
    roomSnapshotsById: existing
      ? { ...state.roomSnapshotsById, [roomId]: { ...existing, status: 'Delete' } }
      : state.roomSnapshotsById,
  });
}

export function togglePinned(roomId: string, value?: boolean): void {
  const room = get().roomSnapshotsById[roomId];
  updateRoom(roomId, { isPinned: value ?? !room?.isPinned });
}

export async function setRoomDraft(roomId: string, text: string): Promise<void> {
  const blank = !text.trim();
  updateRoom(roomId, {
    hasDraft: !blank,
    draftText: blank ? undefined : text,
    draftUpdatedAt: blank ? undefined : Date.now(),
  });
  await chatRepository().updateRoomDraft(roomId, blank ? null : text);
}

export const clearRoomDraft = (roomId: string) => setRoomDraft(roomId, '');
