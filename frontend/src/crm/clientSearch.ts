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

/** Keywords this long are looked for through the stored three-character pieces of the texts. */
export const GRAM_LENGTH = 3;
/**
 * The most rows a piece may point to for the search to read them one by one; a keyword whose
 * every piece is as common as that compares the whole index instead, which is then cheaper.
 */
export const GRAM_CANDIDATES = 2000;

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
  const nameMatch = (table: string) =>
    `${table}.service_number_id = ?1 AND ${table}.is_deleted = 0 ` +
    `AND (${like(`${table}.name`)} OR ${like(`${table}.alias`)})`;
  const companyMatch = `cu.is_deleted = 0 AND ${like('cu.company')} AND c.service_number_id = ?1 AND c.is_deleted = 0`;
  const grams = [...keyword].length >= GRAM_LENGTH;
  // Short keywords compare the names on a narrow index of the service number's clients and the
  // companies on one of the customers. Longer ones read, for the names and for the companies
  // apart, only the rows holding the keyword's rarest piece (lowercased, as LIKE compares), and
  // compare those rows' texts; a piece that common falls back to the narrow index.
  const found = grams
    ? 'SELECT c.rowid FROM name_piece p CROSS JOIN client_search_grams g ON g.gram = p.gram ' +
      `CROSS JOIN clients c ON c.id = g.client_id WHERE p.hits < ${GRAM_CANDIDATES} AND ${nameMatch('c')} ` +
      `UNION ALL SELECT c.rowid FROM name_piece p CROSS JOIN clients c WHERE p.hits >= ${GRAM_CANDIDATES} AND ${nameMatch('c')} ` +
      'UNION ALL SELECT c.rowid FROM company_piece p CROSS JOIN customer_search_grams g ON g.gram = p.gram ' +
      'CROSS JOIN customers cu ON cu.id = g.customer_id CROSS JOIN clients c ON c.id = cu.id ' +
      `WHERE p.hits < ${GRAM_CANDIDATES} AND ${companyMatch} ` +
      'UNION ALL SELECT c.rowid FROM company_piece p CROSS JOIN customers cu JOIN clients c ON c.id = cu.id ' +
      `WHERE p.hits >= ${GRAM_CANDIDATES} AND ${companyMatch}`
    : `SELECT c.rowid FROM clients c WHERE ${nameMatch('c')} ` +
      `UNION ALL SELECT c.rowid FROM customers cu JOIN clients c ON c.id = cu.id WHERE ${companyMatch}`;
  const rarest = (table: string) =>
    `SELECT gram, (SELECT COUNT(*) FROM (SELECT 1 FROM ${table} g WHERE g.gram = pieces.gram ` +
    `LIMIT ${GRAM_CANDIDATES})) AS hits FROM pieces ORDER BY hits LIMIT 1`;
  const pieces = grams
    ? `WITH RECURSIVE at(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM at WHERE n < length(?4) - ${GRAM_LENGTH - 1}), ` +
      `pieces(gram) AS (SELECT DISTINCT substr(lower(?4), n, ${GRAM_LENGTH}) FROM at), ` +
      `name_piece(gram, hits) AS (${rarest('client_search_grams')}), ` +
      `company_piece(gram, hits) AS (${rarest('customer_search_grams')}) `
    : '';
  return {
    sql:
      `${pieces}SELECT clients.*, ${favorite} FROM clients LEFT JOIN client_favorites f ` +
      'ON f.user_id = ?3 AND f.client_id = clients.id AND f.service_number_id = clients.service_number_id ' +
      `AND COALESCE(f.deleted, 0) = 0 WHERE clients.rowid IN (${found}) ` +
      'AND NOT EXISTS (SELECT 1 FROM line_group_contact_relations r ' +
      'WHERE r.contact_id = clients.id AND r.service_number_id = clients.service_number_id ' +
      "AND LOWER(COALESCE(r.contact_type, '')) = 'independent' AND LOWER(COALESCE(r.status, 'enable')) = 'enable') " +
      'ORDER BY clients.updated_at DESC',
    params: [serviceNumberId, likePattern(keyword), userId, ...(grams ? [keyword] : [])],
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
