// The name a room is shown by, in the user's language: the basic rooms by their translated names
// (the stored ones are the mapping's), a task room by its task, any other by its own name.
import type { TFunction } from 'i18next';
import { PERSONAL_ROOM_TYPES, SYSTEM_ROOM_TYPES, type ChatRoom } from './chatTypes';

/** The room's shown name; `t` is the chat namespace's. */
export function roomDisplayName(t: TFunction, room: ChatRoom): string {
  if (PERSONAL_ROOM_TYPES.has(room.roomType)) return t('roomList.names.personal');
  if (SYSTEM_ROOM_TYPES.has(room.roomType)) return t('roomList.names.system');
  if (room.roomType === 'SERVICE_MEMBER') return t('roomList.names.team');
  return room.name ?? '';
}
