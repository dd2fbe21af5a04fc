// The chat room of a memo: the local room, else fetched from the server; a customer's room is
// recognised through the client list.
import { useEffect, useState } from 'react';
import { chatRepository } from '@/chat/chatRepository';
import { getDbClient } from '@/db/dbLayer';
import { readText } from '@/db/rowReaders';

export type TodoRoom =
  | { state: 'none' | 'loading' | 'missing' }
  | { state: 'found'; id: string; name: string; lastMessage?: string; customer: boolean };

export async function findTodoRoom(roomId: string): Promise<TodoRoom> {
  const room = await chatRepository()
    .getRoomById(roomId)
    .catch(() => null);
  const db = await getDbClient();
  const client = await db.queryOne(
    'SELECT alias, name FROM clients WHERE chat_room_id = ? AND COALESCE(is_deleted, 0) = 0 LIMIT 1',
    [roomId],
  );
  if (!room && !client) return { state: 'missing' };
  const clientName = readText(client?.alias) || readText(client?.name);
  return {
    state: 'found',
    id: roomId,
    name: room?.name || clientName || roomId,
    lastMessage: room?.lastMessage,
    customer: Boolean(client),
  };
}

export function useTodoRoom(roomId: string | undefined): TodoRoom {
  const [room, setRoom] = useState<TodoRoom>({ state: roomId ? 'loading' : 'none' });
  useEffect(() => {
    if (!roomId) {
      setRoom({ state: 'none' });
      return;
    }
    let live = true;
    setRoom({ state: 'loading' });
    void findTodoRoom(roomId).then((found) => live && setRoom(found));
    return () => {
      live = false;
    };
  }, [roomId]);
  return room;
}
