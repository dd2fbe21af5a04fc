// The favourites stream of the customer synchronisation: FavoriteList pages from the scope's
// cursor through the incremental loop. An enabled favourite is written; any other status marks
// the stored favourite deleted. An enabled favourite that carries its contact also writes the
// contact's client, customer and contact rows.
import type { DbClient, DbStatement } from '@/db/dbTypes';
import type { FavoritePage, ServerFavorite } from '@/crm/favoriteServer';
import { contactFrom } from '@/crm/crmMappers';
import { itemContactRows } from '@/crm/crmRows';
import { normalizeChannel } from '@/crm/crmValues';
import { runIncremental, type IncrementalOutcome } from './incrementalLoop';
import { cursorStatement, readCursor, timeValue } from './valueRules';

export interface FavoriteScope {
  tenantId: string;
  serviceNumberId: string;
  userId: string;
}

export const favoriteCursorKey = (scope: FavoriteScope) =>
  `crm.favorite.refreshTime.${scope.tenantId}.${scope.serviceNumberId}.${scope.userId}`;

const orNull = (value: string | null | undefined) =>
  value === undefined || value === '' ? null : value;

export function favoriteStatements(
  item: ServerFavorite,
  scope: FavoriteScope,
  now = Date.now(),
): DbStatement[] {
  const clientId = orNull(item.objectId);
  if (!clientId) return [];
  const info = item.contactInfo;
  const contact = info ? contactFrom({ ...info, id: info.id ?? clientId }) : null;
  const created = timeValue(item.createTime);
  const updated = timeValue(item.updateTime) ?? created;
  const serviceNumberId = orNull(item.serviceNumberId) ?? scope.serviceNumberId;
  if (item.status === 'Enable') {
    return [
      {
        sql:
          'INSERT OR REPLACE INTO client_favorites (favorite_id, entity_id, tenant_id, user_id, account_id, ' +
          'service_number_id, client_id, type, channel, create_time, update_time, deleted, created_at) ' +
          'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)',
        params: [
          orNull(item.id),
          clientId,
          orNull(item.tenantId) ?? scope.tenantId,
          scope.userId,
          orNull(item.accountId) ?? scope.userId,
          serviceNumberId,
          clientId,
          orNull(item.type) ?? 'Contact',
          orNull(item.channel) ?? (contact ? normalizeChannel(contact.channel) : null),
          created,
          updated,
          created ?? now,
        ],
      },
      ...(contact
        ? itemContactRows(
            { ...contact, serviceNumberId: contact.serviceNumberId ?? serviceNumberId },
            {
              serviceNumberId,
              now,
              itemCreateTime: created,
              itemUpdateTime: updated,
              favoriteId: orNull(item.id),
            },
            'favorite',
          )
        : []),
    ];
  }
  return [
    {
      sql:
        'UPDATE client_favorites SET deleted = 1, favorite_id = COALESCE(?, favorite_id), ' +
        'tenant_id = COALESCE(?, tenant_id), account_id = COALESCE(?, account_id), type = COALESCE(?, type), ' +
        'channel = COALESCE(?, channel), update_time = ?, created_at = COALESCE(created_at, ?) ' +
        'WHERE user_id = ? AND service_number_id = ? AND (favorite_id = ? OR entity_id = ? OR client_id = ?)',
      params: [
        orNull(item.id),
        orNull(item.tenantId),
        orNull(item.accountId),
        orNull(item.type),
        orNull(item.channel),
        updated,
        created,
        scope.userId,
        serviceNumberId,
        orNull(item.id),
        clientId,
        clientId,
      ],
    },
  ];
}

export interface FavoriteStreamOptions {
  fetchPage(request: { serviceNumberId: string; refreshTime: number }): Promise<FavoritePage>;
  forceResync?: boolean;
  onWritten?: () => void;
  now?: () => number;
}

export async function runFavoriteStream(
  db: DbClient,
  scope: FavoriteScope,
  options: FavoriteStreamOptions,
): Promise<IncrementalOutcome> {
  const key = favoriteCursorKey(scope);
  const now = options.now ?? Date.now;
  return runIncremental<FavoritePage>({
    scope: `favorite.${scope.tenantId}.${scope.serviceNumberId}.${scope.userId}`,
    readCursor: () => readCursor(db, key),
    writeCursor: async (value) => {
      const statement = cursorStatement(key, value, now());
      await db.execute(statement.sql, statement.params);
    },
    fetchPage: (refreshTime) =>
      options.fetchPage({ serviceNumberId: scope.serviceNumberId, refreshTime }),
    statementsOf: (page) =>
      (page.items ?? []).flatMap((item) => (item ? favoriteStatements(item, scope, now()) : [])),
    executeBatch: (statements) => db.executeBatch(statements),
    onWritten: options.onWritten,
    forceResync: options.forceResync,
  });
}
