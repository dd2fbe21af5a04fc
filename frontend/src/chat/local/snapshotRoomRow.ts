// The statement that writes a server snapshot's `chat_rooms` row over the stored one. A snapshot
// is read from the server some time before it is written; a message stored in between is newer
// than the snapshot's. Such a stored last message stays, with its time and source, the unread
// state that came with it and, when later, the room's change time; every other column is the
// snapshot's. The comparison runs inside the statement, so a message written by another
// transaction just before it is seen too.
import type { DbStatement } from '@/db/dbTypes';

/** The columns that go with the last message. */
const MESSAGE_COLUMNS = new Set([
  'last_message',
  'time',
  'message_source',
  'unread_count',
  'is_read',
]);

// ISO times of one format compare as text; an empty or missing time says nothing about its age
const STORED_NEWER = "snapshot.time <> '' AND stored.time > snapshot.time";

/** `INSERT OR REPLACE` of `row` (which has `id` and `time`), keeping a newer stored message. */
export function snapshotRoomRowStatement(row: Record<string, unknown>): DbStatement {
  const columns = Object.keys(row);
  const params: unknown[] = [];
  const values = columns.map((column) => {
    const value = row[column];
    if (MESSAGE_COLUMNS.has(column)) {
      params.push(value);
      return `CASE WHEN ${STORED_NEWER} THEN stored.${column} ELSE ? END`;
    }
    if (column === 'update_time') {
      params.push(value, value);
      return `CASE WHEN ${STORED_NEWER} AND stored.update_time > ? THEN stored.update_time ELSE ? END`;
    }
    params.push(value);
    return '?';
  });
  params.push(row.id, row.time ?? null);
  return {
    sql:
      `INSERT OR REPLACE INTO chat_rooms (${columns.join(', ')}) SELECT ${values.join(', ')} ` +
      'FROM (SELECT ? AS id, ? AS time) AS snapshot ' +
      'LEFT JOIN chat_rooms AS stored ON stored.id = snapshot.id',
    params,
  };
}
