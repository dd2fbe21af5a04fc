// Names for stored messages that arrived without one: the sender is looked up, in order, among the
// tenant's employees, the room's members, the room's tenant members, the assistants, the room's
// LINE group contacts and finally the room's serving agent. Every lookup reads one row.
import type { DbClient, DbRow } from '@/db/dbTypes';
import { readText } from '@/db/rowReaders';

export interface SenderEntry {
  id: string;
  name: string;
}

interface Lookup {
  sql: string;
  params(senderId: string, roomId: string, tenant: string | null): unknown[];
  entry(row: DbRow, senderId: string): SenderEntry | null;
}

const named = (id: unknown, name: unknown): SenderEntry | null => {
  const text = readText(name)?.trim();
  return text ? { id: readText(id) ?? '', name: text } : null;
};

/** "Asst_" and "Assst_" name the same assistant. */
const otherAssistantSpelling = (id: string) =>
  id.startsWith('Asst_')
    ? `Assst_${id.slice(5)}`
    : id.startsWith('Assst_')
      ? `Asst_${id.slice(6)}`
      : id;

const LOOKUPS: readonly Lookup[] = [
  {
    sql: 'SELECT id, account_id, person_room_id, name FROM tenant_employees WHERE (id = ? OR account_id = ? OR person_room_id = ? OR name = ?) AND (? IS NULL OR tenant_id = ?) LIMIT 1',
    params: (id, _room, tenant) => [id, id, id, id, tenant, tenant],
    entry: (row) => named(row.id, row.name),
  },
  {
    sql: 'SELECT member_id, user_info_name FROM room_members WHERE room_id = ? AND (member_id = ? OR account_id = ? OR open_id = ? OR user_info_id = ? OR user_info_open_id = ?) AND (? IS NULL OR tenant_id = ? OR tenant_id IS NULL) LIMIT 1',
    params: (id, room, tenant) => [room, id, id, id, id, id, tenant, tenant],
    entry: (row) => named(row.member_id, row.user_info_name),
  },
  {
    sql: 'SELECT member_id, name FROM tenant_members WHERE room_id = ? AND (member_id = ? OR account_id = ? OR user_id = ?) LIMIT 1',
    params: (id, room) => [room, id, id, id],
    entry: (row) => named(row.member_id, row.name),
  },
  {
    sql: 'SELECT assistant_id, name FROM tenant_assistant_cache WHERE assistant_id IN (?, ?) LIMIT 1',
    params: (id) => [id, otherAssistantSpelling(id)],
    entry: (row) => named(row.assistant_id, row.name),
  },
  {
    sql: 'SELECT contact_id, alias, name FROM line_group_contact_relations WHERE line_group_room_id = ? AND (contact_id = ? OR account_id = ?) LIMIT 1',
    params: (id, room) => [room, id, id],
    entry: (row) => named(row.contact_id, readText(row.alias)?.trim() || row.name),
  },
  {
    sql: 'SELECT agent_id, agent_name FROM chat_rooms WHERE id = ? AND is_deleted = 0 LIMIT 1',
    params: (_id, room) => [room],
    entry: (row, id) => (readText(row.agent_id) === id ? named(id, row.agent_name) : null),
  },
];

/** Looks senders up once per room and id for one read of messages. */
export class SenderDirectory {
  private readonly found = new Map<string, SenderEntry | null>();

  constructor(
    private readonly db: DbClient,
    private readonly tenant: string | null,
  ) {}

  async lookup(roomId: string, senderId: string): Promise<SenderEntry | null> {
    const key = `${roomId}\u0000${senderId}`;
    if (this.found.has(key)) return this.found.get(key) ?? null;
    let entry: SenderEntry | null = null;
    for (const lookup of LOOKUPS) {
      const row = await this.db.queryOne(lookup.sql, lookup.params(senderId, roomId, this.tenant));
      entry = row ? lookup.entry(row, senderId) : null;
      if (entry) break;
    }
    this.found.set(key, entry);
    return entry;
  }
}
