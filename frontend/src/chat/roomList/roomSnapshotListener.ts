// The room snapshots the chat facade announces after the socket handling changed rooms in the
// local database, merged into the room lists.
import { ROOM_SNAPSHOTS_EVENT } from '../delivery/deliveryBase';
import type { ChatRoom } from '../chatTypes';
import { upsertRoomSnapshots } from './roomUpdates';

let snapshotListener: ((event: Event) => void) | null = null;

/** Listens to the room snapshots the facade announces; answers the function that stops. */
export function startRoomSnapshotListener(): () => void {
  if (snapshotListener || typeof window === 'undefined') return stopRoomSnapshotListener;
  snapshotListener = (event: Event) => {
    const detail = (event as CustomEvent<{ rooms?: unknown }>).detail;
    const rooms = Array.isArray(detail?.rooms) ? detail.rooms : [];
    upsertRoomSnapshots(
      rooms.filter(
        (room): room is ChatRoom =>
          Boolean(room) && typeof room === 'object' && typeof (room as ChatRoom).id === 'string',
      ),
    );
  };
  window.addEventListener(ROOM_SNAPSHOTS_EVENT, snapshotListener);
  return stopRoomSnapshotListener;
}

export function stopRoomSnapshotListener(): void {
  if (snapshotListener) window.removeEventListener(ROOM_SNAPSHOTS_EVENT, snapshotListener);
  snapshotListener = null;
}
