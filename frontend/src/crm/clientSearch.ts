// The client search statement: the service number's live clients whose name, alias or company
// holds the keyword (literally), without LINE groups' independent contacts, the latest first.
import type { DbStatement } from '@/db/dbTypes';

/** LIKE pattern of a literal text: `%`, `_` and `\` escaped with `\`. */
export function likePattern(keyword: string): string {
  return `%${keyword.replace(/[\\%_]/g, (char) => `\\${char}`)}%`;
}

export const LIVE_CLIENT = 'clients.is_deleted = 0 AND clients.service_number_id = ?';

export function clientSearchStatement(keyword: string, serviceNumberId: string): DbStatement {
  const pattern = likePattern(keyword);
  // the companies that match are read once, not joined to every client
  return {
    sql:
      'SELECT clients.* FROM clients ' +
      `WHERE ${LIVE_CLIENT} AND (clients.name LIKE ? ESCAPE '\\' OR clients.alias LIKE ? ESCAPE '\\' ` +
      'OR clients.id IN (SELECT cu.id FROM customers cu WHERE cu.is_deleted = 0 ' +
      "AND cu.company LIKE ? ESCAPE '\\')) AND NOT EXISTS (SELECT 1 FROM line_group_contact_relations r " +
      'WHERE r.contact_id = clients.id AND r.service_number_id = clients.service_number_id ' +
      "AND LOWER(COALESCE(r.contact_type, '')) = 'independent' AND LOWER(COALESCE(r.status, 'enable')) = 'enable') " +
      'ORDER BY clients.updated_at DESC',
    params: [serviceNumberId, pattern, pattern, pattern],
  };
}
