// The chat a room-aware mini-app host reaches: the rooms it knows, fetching one, opening its
// window and sending to it. The chat store's by default.
import type { SendInput } from '@/chat/chatMappers';
import { chatRepository } from '@/chat/chatRepository';
import { knownRoom, useRoomListStore } from '@/chat/stores/roomListStore';
import { useWindowStore } from '@/chat/stores/windowStore';
import type { ChatMessage, ChatRoom } from '@/chat/chatTypes';
import { sendMessage } from '@/chat/sending/sendMessage';
import { activateWindow, openWindow } from '@/chat/windows/windowActions';

export interface PexoRoomAccess {
  /** The room the host acts on: its own room, else the active chat window's. */
  activeRoom(): ChatRoom | null;
  /** Every room the chat knows, the active one first. */
  rooms(): ChatRoom[];
  /** Reads a room from the server; null when there is none. */
  fetchRoom(roomId: string): Promise<ChatRoom | null>;
  /** Opens and activates the room's chat window. */
  openRoom(roomId: string): Promise<void>;
  /** Sends a message; the message as it ends (sent or failed), or null when nothing was sent. */
  send(input: SendInput): Promise<ChatMessage | null>;
}

/** The chat store's rooms; `roomId` is the host's own room when it has one. */
export function chatRoomAccess(roomId?: () => string | null | undefined): PexoRoomAccess {
  const activeRoom = () => {
    const windows = useWindowStore.getState();
    const id = roomId?.() ?? windows.activeWindowId ?? windows.activeRoomId;
    return id ? (knownRoom(id) ?? null) : null;
  };
  return {
    activeRoom,
    rooms() {
      const state = useRoomListStore.getState();
      const byId = new Map<string, ChatRoom>();
      const active = activeRoom();
      if (active) byId.set(active.id, active);
      for (const room of [
        ...Object.values(state.roomSnapshotsById),
        ...state.rooms,
        ...state.robotRooms,
        ...state.lineGroupRooms,
      ]) {
        if (!byId.has(room.id)) byId.set(room.id, room);
      }
      return [...byId.values()];
    },
    fetchRoom: (id) => chatRepository().getRoomById(id, { refresh: true }),
    async openRoom(id) {
      await openWindow(id);
      await activateWindow(id);
    },
    send: (input) => sendMessage(input),
  };
}
