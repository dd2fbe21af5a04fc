// The right panel a room type has, and the texts of its toggle.
import { PERSONAL_ROOM_TYPES, type ChatRoom } from '../chatTypes';

/** The panels this client has: the user's own room shows "my home". */
export type RoomPanel = 'myHome';

export function roomPanelOf(room: ChatRoom): RoomPanel | null {
  if (room.mergeTargetRoomId) return null;
  return PERSONAL_ROOM_TYPES.has(room.roomType) ? 'myHome' : null;
}
