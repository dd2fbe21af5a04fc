// Where the customer directory meets the chat: finding a customer's room and opening its chat
// window in the messages view.
import { refreshRoom } from '@/chat/roomList/roomUpdates';
import { setActiveRoom } from '@/chat/stores/windowStore';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import type { ChatRoom } from '@/chat/chatTypes';
import { openWindow } from '@/chat/windows/windowActions';
import { createLogger } from '@/lib/logger';
import type { CrmCustomerDetail } from './crmTypes';

const log = createLogger('CrmRepository');

const belongsTo = (room: ChatRoom | null | undefined, customerId: string): room is ChatRoom =>
  Boolean(room) && (room!.customerId === customerId || room!.contactId === customerId);

/** The candidate rooms in order: the client's room, the detail's service room, its room, scopes. */
export function candidateRoomIds(
  chatRoomId: string | null | undefined,
  detail: CrmCustomerDetail | null,
): string[] {
  const ids = [
    chatRoomId,
    detail?.serviceRoomId,
    detail?.roomId,
    ...(detail?.scopes ?? []).map((scope) => scope.roomId),
  ];
  const seen = new Set<string>();
  for (const id of ids) {
    const trimmed = typeof id === 'string' ? id.trim() : '';
    if (trimmed) seen.add(trimmed);
  }
  return [...seen];
}

export interface FindRoomInput {
  customerId: string;
  chatRoomId?: string | null;
  loadDetail(): Promise<CrmCustomerDetail | null>;
}

/** A room of the local list first; else each candidate, looked up or fetched with refresh. */
export async function findCustomerRoom(input: FindRoomInput): Promise<ChatRoom | null> {
  const state = useRoomListStore.getState();
  const local = [...state.rooms, ...Object.values(state.roomSnapshotsById)].find((room) =>
    belongsTo(room, input.customerId),
  );
  if (local) return local;
  let detail: CrmCustomerDetail | null = null;
  try {
    detail = await input.loadDetail();
  } catch {
    detail = null;
  }
  for (const id of candidateRoomIds(input.chatRoomId, detail)) {
    const known = useRoomListStore.getState().roomSnapshotsById[id];
    const room = belongsTo(known, input.customerId)
      ? known
      : await refreshRoom(id, { silent: true });
    if (belongsTo(room, input.customerId)) return room;
  }
  return null;
}

export interface OpenRoomInput extends FindRoomInput {
  withProfile?: boolean;
  /** Shows the messages view on the room (where its chat window is). */
  showInMessages(roomId: string): void;
}

/** Opens the customer's chat room; false when the customer has none. */
export async function openCustomerChatRoom(input: OpenRoomInput): Promise<boolean> {
  const room = await findCustomerRoom(input);
  if (!room) return false;
  setActiveRoom(room.id);
  input.showInMessages(room.id);
  openWindow(room.id).catch((error: unknown) => log.warn('chat window failed to open', error));
  return true;
}
