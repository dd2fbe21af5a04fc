// Which context-menu actions a message allows in its room.
import {
  PERSONAL_ROOM_TYPES,
  SYSTEM_ROOM_TYPES,
  isServiceRoom,
  type ChatMessage,
  type ChatRoom,
  type MessageType,
} from '../chatTypes';

export const RECALL_WINDOW_MS = 300000;

export type MessageActionId =
  'copy' | 'reply' | 'forward' | 'share' | 'recall' | 'createTask' | 'createMemo' | 'miniApp';

export const MENU_ORDER: readonly MessageActionId[] = [
  'copy',
  'reply',
  'forward',
  'share',
  'recall',
  'createTask',
  'createMemo',
  'miniApp',
];

const NOT_FORWARDED: ReadonlySet<MessageType> = new Set(['system', 'recall', 'event', 'template']);
const SYSTEM_KINDS: ReadonlySet<MessageType> = new Set(['system', 'recall', 'event']);
const SHARED: ReadonlySet<MessageType> = new Set([
  'text',
  'image',
  'video',
  'file',
  'location',
  'sticker',
]);
const RECALL_CHANNELS: ReadonlySet<string> = new Set(['tivra', 'internal']);

export interface MenuContext {
  mine: boolean;
  now: number;
}

const isText = (message: ChatMessage) => message.type === 'text' || message.type === 'at';

function sessionChannel(room: ChatRoom): string | undefined {
  return room.serviceRoomCheckData?.lastSession?.channel?.trim().toLowerCase();
}

function recallAllowed(message: ChatMessage, room: ChatRoom, ctx: MenuContext): boolean {
  if (!ctx.mine || message.status === 'failed' || message.status === 'cancelled') return false;
  if (SYSTEM_KINDS.has(message.type)) return false;
  if (!(ctx.now - message.createdAt <= RECALL_WINDOW_MS)) return false;
  if (isServiceRoom(room)) return RECALL_CHANNELS.has(sessionChannel(room) ?? '');
  return (
    PERSONAL_ROOM_TYPES.has(room.roomType) ||
    SYSTEM_ROOM_TYPES.has(room.roomType) ||
    room.roomType === 'SERVICE_MEMBER' ||
    room.roomType === 'BUSINESS'
  );
}

/** Whether the rules of the room and the message allow an action. */
export function actionAllowed(
  action: MessageActionId,
  message: ChatMessage,
  room: ChatRoom,
  ctx: MenuContext,
): boolean {
  const forwardable = !NOT_FORWARDED.has(message.type);
  switch (action) {
    case 'copy':
      return isText(message);
    case 'reply':
      return (
        forwardable &&
        !SYSTEM_ROOM_TYPES.has(room.roomType) &&
        !PERSONAL_ROOM_TYPES.has(room.roomType)
      );
    case 'forward':
    case 'createMemo':
      return forwardable;
    case 'share':
      return forwardable && SHARED.has(message.type === 'at' ? 'text' : message.type);
    case 'recall':
      return recallAllowed(message, room, ctx);
    case 'createTask':
      return isServiceRoom(room) && isText(message);
    case 'miniApp':
      return forwardable;
  }
}
