// The customer rooms a new task can be tied to: the live service rooms of the local room list.
import { getDbClient } from '@/db/dbLayer';
import { readText } from '@/db/rowReaders';

export async function customerRoomChoices(): Promise<Array<{ id: string; name: string }>> {
  const rows = await (
    await getDbClient()
  ).query(
    "SELECT id, name FROM chat_rooms WHERE COALESCE(is_deleted, 0) = 0 AND room_type = 'SERVICES' ORDER BY updated_at DESC LIMIT 200",
  );
  return rows.map((row) => ({ id: readText(row.id) ?? '', name: readText(row.name) ?? '' }));
}
