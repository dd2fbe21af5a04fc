// Local message search for global search: text messages of live rooms whose text holds the
// keyword, grouped by room (newest first).
import { getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { readText } from '@/db/rowReaders';
import { currentTenantId } from '@/chat/chatScope';
import { messageFromRow } from '@/chat/messageStore';
import type { ChatMessage } from '@/chat/chatTypes';
import { containsPattern } from '@/tasks/taskStatements';

export interface MessageGroup {
  roomId: string;
  roomName: string;
  roomAvatar?: string;
  messageCount: number;
  messages: ChatMessage[];
}

export async function searchMessages(
  keyword: string,
  db: () => Promise<DbClient> = () => getDbClient(),
  tenant: string | null = currentTenantId(),
): Promise<MessageGroup[]> {
  const text = keyword.trim();
  if (!text) return [];
  const rows = await (
    await db()
  ).query(
    `SELECT m.*, r.name AS search_room_name, r.avatar AS search_room_avatar FROM messages m
     JOIN chat_rooms r ON r.id = m.room_id
     WHERE m.content LIKE ? ESCAPE '\\' AND m.content_type IN ('text', 'at') AND COALESCE(m.is_deleted, 0) = 0
     AND COALESCE(r.is_deleted, 0) = 0 AND (? IS NULL OR m.tenant_id = ? OR m.tenant_id IS NULL)
     ORDER BY m.send_time DESC`,
    [containsPattern(text), tenant, tenant],
  );
  const needle = text.toLowerCase();
  const groups = new Map<string, MessageGroup>();
  for (const row of rows) {
    const message = messageFromRow(row);
    // the stored content may be structured: only the text a reader sees counts
    if (!message.text.toLowerCase().includes(needle)) continue;
    let group = groups.get(message.roomId);
    if (!group) {
      group = {
        roomId: message.roomId,
        roomName: readText(row.search_room_name) ?? '',
        roomAvatar: readText(row.search_room_avatar) || undefined,
        messageCount: 0,
        messages: [],
      };
      groups.set(message.roomId, group);
    }
    group.messageCount += 1;
    group.messages.push(message);
  }
  return [...groups.values()];
}
