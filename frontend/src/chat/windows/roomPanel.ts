// The right panel a room type has, and the texts of its toggle.
import { PERSONAL_ROOM_TYPES, TEAM_ROOM_TYPES, type ChatRoom } from '../chatTypes';

/** The panels this client has: the user's own room shows "my home", the team room the team home. */
export type RoomPanel = 'myHome' | 'teamHome';

/** The chat texts naming each panel. */
export const PANEL_TITLE_KEYS: Record<RoomPanel, string> = {
  myHome: 'windows.myHome',
  teamHome: 'windows.teamHome',
};

export function roomPanelOf(room: ChatRoom): RoomPanel | null {
  if (room.mergeTargetRoomId) return null;
  if (TEAM_ROOM_TYPES.has(room.roomType)) return 'teamHome';
  return PERSONAL_ROOM_TYPES.has(room.roomType) ? 'myHome' : null;
}
