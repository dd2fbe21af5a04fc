// The statements of the local message search: text messages of live rooms holding a keyword
// (in the stored content as it is, or JSON-escaped inside structured content), and file messages
// whose attachment's name holds it; both with `%`, `_` and `\` taken literally, the newest first.
import type { DbStatement } from '@/db/dbTypes';
import { containsPattern } from '@/tasks/taskQueries';

export function messageSearchStatement(text: string, tenant: string | null): DbStatement {
  const escaped = JSON.stringify(text).slice(1, -1);
  return {
    sql: `SELECT m.*, r.name AS search_room_name, r.avatar AS search_room_avatar,
         r.room_type AS search_room_type, r.service_number_id AS search_room_service_number
       FROM messages m JOIN chat_rooms r ON r.id = m.room_id
       WHERE (m.content LIKE ? ESCAPE '\\' OR m.content LIKE ? ESCAPE '\\')
       AND LOWER(m.content_type) IN ('text', 'at') AND COALESCE(m.is_deleted, 0) = 0
       AND COALESCE(m.source, '') != 'system' AND COALESCE(r.is_deleted, 0) = 0
       AND (? IS NULL OR m.tenant_id = ? OR m.tenant_id IS NULL)
       ORDER BY m.send_time DESC, m.id DESC`,
    params: [containsPattern(text), containsPattern(escaped), tenant, tenant],
  };
}

export function attachmentSearchStatement(keyword: string, tenant: string | null): DbStatement {
  return {
    sql: `SELECT m.*, a.file_name AS attachment_file_name FROM message_attachments a JOIN messages m ON m.id = a.message_id
       JOIN chat_rooms r ON r.id = m.room_id
       WHERE a.file_name LIKE ? ESCAPE '\\' AND m.content_type = 'file' AND COALESCE(m.is_deleted, 0) = 0
       AND COALESCE(r.is_deleted, 0) = 0 AND (? IS NULL OR m.tenant_id = ? OR m.tenant_id IS NULL)
       ORDER BY m.send_time DESC`,
    params: [containsPattern(keyword), tenant, tenant],
  };
}
