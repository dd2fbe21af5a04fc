// The external customers of a LINE group room: the stored relations, and their refresh from the
// group's cursor (from 0, the group's relations are replaced).
import type { DbClient, DbStatement } from '@/db/dbTypes';
import { cursorValue } from '@/sync/valueRules';
import { notifyClientChanges } from './clientChanges';
import type { LineGroupContact } from './crmTypes';
import { idOf, numberOf, textOf } from './crmValues';
import type { RemoteCrmClient } from './remoteCrm';

export const LINE_GROUP_REFRESH_PAGES = 10;

export const lineGroupCursorKey = (serviceNumberId: string, lineGroupId: string) =>
  `line_group_contact_refresh::${serviceNumberId}::${lineGroupId}`;

const COLUMNS = [
  'service_number_id',
  'line_group_id',
  'contact_id',
  'relation_id',
  'tenant_id',
  'line_group_room_id',
  'service_room_id',
  'scope_id',
  'status',
  'contact_type',
  'name',
  'alias',
  'raw_name',
  'source_contact_id',
  'avatar_id',
  'account_id',
  'channel',
  'contact_create_time',
  'contact_update_time',
  'relation_create_time',
  'relation_update_time',
  'updated_at',
] as const;

function relationRow(contact: LineGroupContact, now: number): DbStatement {
  return {
    sql: `INSERT OR REPLACE INTO line_group_contact_relations (${COLUMNS.join(', ')}) VALUES (${COLUMNS.map(() => '?').join(', ')})`,
    params: [
      contact.serviceNumberId,
      contact.lineGroupId,
      contact.contactId,
      contact.relationId,
      contact.tenantId,
      contact.lineGroupRoomId,
      contact.serviceRoomId,
      contact.scopeId,
      contact.status,
      contact.contactType,
      contact.name,
      contact.alias,
      contact.rawName,
      contact.sourceContactId,
      contact.avatarId,
      contact.accountId,
      contact.channel,
      contact.contactCreateTime,
      contact.contactUpdateTime,
      contact.relationCreateTime,
      contact.relationUpdateTime,
      now,
    ],
  };
}

function contactOfRow(row: Record<string, unknown>): LineGroupContact {
  return {
    serviceNumberId: String(row.service_number_id),
    lineGroupId: String(row.line_group_id),
    contactId: String(row.contact_id),
    relationId: idOf(row.relation_id),
    tenantId: idOf(row.tenant_id),
    lineGroupRoomId: idOf(row.line_group_room_id),
    serviceRoomId: idOf(row.service_room_id),
    scopeId: idOf(row.scope_id),
    status: textOf(row.status),
    contactType: textOf(row.contact_type),
    name: textOf(row.name),
    alias: textOf(row.alias),
    rawName: textOf(row.raw_name),
    sourceContactId: idOf(row.source_contact_id),
    avatarId: textOf(row.avatar_id),
    accountId: idOf(row.account_id),
    channel: textOf(row.channel),
    contactCreateTime: numberOf(row.contact_create_time),
    contactUpdateTime: numberOf(row.contact_update_time),
    relationCreateTime: numberOf(row.relation_create_time),
    relationUpdateTime: numberOf(row.relation_update_time),
  };
}

export interface LineGroupScope {
  serviceNumberId: string;
  lineGroupId: string;
}

export function createLineGroupContacts(deps: {
  db(): Promise<DbClient>;
  remote: RemoteCrmClient;
  now?: () => number;
}) {
  const now = deps.now ?? Date.now;

  async function list({ serviceNumberId, lineGroupId }: LineGroupScope) {
    if (!serviceNumberId || !lineGroupId) return [];
    const db = await deps.db();
    const rows = await db.query(
      'SELECT * FROM line_group_contact_relations WHERE service_number_id = ? AND line_group_id = ? ' +
        "AND (status IS NULL OR LOWER(status) = 'enable') " +
        "ORDER BY COALESCE(NULLIF(name, ''), NULLIF(alias, ''), NULLIF(raw_name, ''), contact_id) COLLATE NOCASE ASC",
      [serviceNumberId, lineGroupId],
    );
    return rows.map(contactOfRow);
  }

  return {
    listLineGroupContacts: list,

    /** Up to ten pages from the group's cursor; stops when no next page or refreshTime stalls. */
    async refreshLineGroupContacts(scope: LineGroupScope): Promise<LineGroupContact[]> {
      const { serviceNumberId, lineGroupId } = scope;
      if (!serviceNumberId || !lineGroupId) return [];
      const db = await deps.db();
      const key = lineGroupCursorKey(serviceNumberId, lineGroupId);
      const stored = await db.queryOne<{ value: unknown }>(
        'SELECT value FROM user_config WHERE key = ?',
        [key],
      );
      const existing = await db.queryOne<{ count: unknown }>(
        'SELECT COUNT(*) AS count FROM line_group_contact_relations WHERE service_number_id = ? AND line_group_id = ?',
        [serviceNumberId, lineGroupId],
      );
      const fromZero = (numberOf(existing?.count) ?? 0) === 0;
      let refreshTime = fromZero ? 0 : cursorValue(stored?.value);
      const startedAtZero = refreshTime === 0;
      for (let page = 0; page < LINE_GROUP_REFRESH_PAGES; page += 1) {
        const asked = refreshTime;
        const answer = await deps.remote.lineGroupContactPage(serviceNumberId, lineGroupId, asked);
        const t = now();
        const statements: DbStatement[] =
          page === 0 && startedAtZero
            ? [
                {
                  sql: 'DELETE FROM line_group_contact_relations WHERE service_number_id = ? AND line_group_id = ?',
                  params: [serviceNumberId, lineGroupId],
                },
              ]
            : [];
        statements.push(...answer.items.map((item) => relationRow(item, t)));
        if (statements.length > 0) await db.executeBatch(statements);
        if (answer.refreshTime !== null && answer.refreshTime > refreshTime) {
          refreshTime = answer.refreshTime;
        }
        if (!answer.hasNextPage || refreshTime <= asked) break;
      }
      await db.execute('INSERT OR REPLACE INTO user_config (key, value) VALUES (?, ?)', [
        key,
        String(refreshTime),
      ]);
      notifyClientChanges();
      return list(scope);
    },
  };
}
