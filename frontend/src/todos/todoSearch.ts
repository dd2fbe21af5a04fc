// The memo search statement: the scope's memos that are not deleted whose title holds the keyword
// literally, the latest change first, at most `limit` (1..100, 20 when not given).
import type { DbStatement } from '@/db/dbTypes';
import { containsPattern } from '@/tasks/taskQueries';
import type { TodoScope } from './todoRepository';

export const clampLimit = (limit: number | undefined) =>
  Math.min(100, Math.max(1, Math.trunc(limit ?? 20) || 1));

export function todoSearchStatement(
  keyword: string,
  scope: TodoScope,
  limit?: number,
): DbStatement {
  return {
    sql: "SELECT * FROM todos WHERE tenant_id = ? AND account_id = ? AND delete_time IS NULL AND title LIKE ? ESCAPE '\\' ORDER BY update_time DESC, create_time DESC LIMIT ?",
    params: [scope.tenantId, scope.accountId, containsPattern(keyword), clampLimit(limit)],
  };
}
