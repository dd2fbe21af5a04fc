// Opening another room from a send (a merged room's target). The chat store's window opening is
// used once it exists; the list selection stands in for it until then.
import { setActiveRoom } from '../stores/windowStore';

export type RoomOpener = (roomId: string) => void | Promise<unknown>;

let opener: RoomOpener | null = (roomId) => setActiveRoom(roomId);

export function setRoomOpener(next: RoomOpener | null): void {
  opener = next;
}

export const roomOpener = (): RoomOpener | null => opener;
