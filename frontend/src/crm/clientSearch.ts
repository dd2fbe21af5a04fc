// The client search statement: the service number's live clients whose name, alias or company
// holds the keyword (literally), without LINE groups' independent contacts, the latest first.
import type { DbRow, DbStatement } from '@/db/dbTypes';
import { clientOfRow, favoriteOfRow } from './crmLocalRows';
import type { CrmClient } from './crmTypes';

const WILDCARDS = /[\\%_]/g;
const HAS_WILDCARD = /[\\%_]/;

/** LIKE pattern of a literal text: `%`, `_` and `\` escaped with `\`. */
export function likePattern(keyword: string): string {
  return `%${keyword.replace(WILDCARDS, (char) => `\\${char}`)}%`;
}

export const LIVE_CLIENT = 'clients.is_deleted = 0 AND clients.service_number_id = ?';

/** The favourite columns the search reads beside each client, under these names. */
export const FOUND_FAVORITE_COLUMNS = [
  'favorite_id',
  'entity_id',
  'tenant_id',
  'account_id',
  'user_id',
  'service_number_id',
  'client_id',
  'type',
  'channel',
  'deleted',
  'created_at',
  'update_time',
] as const;
export const foundFavoriteColumn = (column: string) => `found_favorite_${column}`;

/**
 * The search, with the user's favourite of each client found (at most one: a user marks a client
 * once) read in the same statement. Without a user id no favourite is joined.
 */
export function clientSearchStatement(
  keyword: string,
  serviceNumberId: string,
  userId: string | null,
): DbStatement {
  // A keyword without wildcards needs no escape clause, which the engine would read again for
  // every row it compares.
  const like = (column: string) =>
    `${column} LIKE ?2${HAS_WILDCARD.test(keyword) ? " ESCAPE '\\'" : ''}`;
  const favorite = FOUND_FAVORITE_COLUMNS.map(
    (column) => `f.${column} AS ${foundFavoriteColumn(column)}`,
  ).join(', ');
  // The keyword is looked for on two narrow indexes, the names of the service number's clients
  // and the companies of the customers, and only the rows found are read whole.
  return {
    sql:
      `SELECT clients.*, ${favorite} FROM clients LEFT JOIN client_favorites f ` +
      'ON f.user_id = ?3 AND f.client_id = clients.id AND f.service_number_id = clients.service_number_id ' +
      'AND COALESCE(f.deleted, 0) = 0 WHERE clients.rowid IN (' +
      'SELECT rowid FROM clients WHERE service_number_id = ?1 AND is_deleted = 0 ' +
      `AND (${like('name')} OR ${like('alias')}) ` +
      'UNION ALL SELECT c.rowid FROM customers cu JOIN clients c ON c.id = cu.id ' +
      `WHERE cu.is_deleted = 0 AND ${like('cu.company')} ` +
      'AND c.service_number_id = ?1 AND c.is_deleted = 0) ' +
      'AND NOT EXISTS (SELECT 1 FROM line_group_contact_relations r ' +
      'WHERE r.contact_id = clients.id AND r.service_number_id = clients.service_number_id ' +
      "AND LOWER(COALESCE(r.contact_type, '')) = 'independent' AND LOWER(COALESCE(r.status, 'enable')) = 'enable') " +
      'ORDER BY clients.updated_at DESC',
    params: [serviceNumberId, likePattern(keyword), userId],
  };
}

/** The clients of the search's rows, each with the favourite read beside it; id-less rows dropped. */
export function foundClientsOfRows(rows: DbRow[]): CrmClient[] {
  return rows.flatMap((row) => {
    const stored: DbRow = {};
    for (const column of FOUND_FAVORITE_COLUMNS) stored[column] = row[foundFavoriteColumn(column)];
    const favorite = favoriteOfRow(stored);
    const client = clientOfRow(row, favorite ? [favorite] : []);
    return client ? [client] : [];
  });
}
