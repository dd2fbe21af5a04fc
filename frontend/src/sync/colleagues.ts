// The colleagues step of the full synchronisation: TenantEmployeeList pages from the one cursor
// of all tenants, the employee table cleared when that cursor was 0, every employee written, and
// a name-and-avatar map by employee id and account id for the later steps.
import type { DbClient, DbStatement } from '@/db/dbTypes';
import type { EmployeePage, ServerEmployee } from '@/tenant/employeeServer';
import { cursorStatement, readCursor } from './valueRules';

export const EMPLOYEE_CURSOR_KEY = 'sync.cursor.tenant.tenantEmployeeList';
export const EMPLOYEE_PAGE_SIZE = 500;
export const EMPLOYEE_MAX_PAGES = 100;

export interface OwnerFacts {
  name: string | null;
  avatarId: string | null;
}

export type OwnerMap = Map<string, OwnerFacts>;

const given = (value: string | null | undefined) => (value === undefined ? null : value);

export function employeeRowStatement(
  employee: ServerEmployee,
  updatedAt: number,
  syncedAt: number,
): DbStatement {
  return {
    sql:
      'INSERT OR REPLACE INTO tenant_employees (id, tenant_id, account_id, name, channel, person_room_id, ' +
      'join_type, status, avatar_id, updated_at, synced_at, is_deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)',
    params: [
      employee.id,
      given(employee.tenantId),
      employee.accountId || null,
      given(employee.name),
      given(employee.channel),
      given(employee.personRoomId),
      given(employee.joinType),
      given(employee.status),
      given(employee.avatarId),
      updatedAt,
      syncedAt,
    ],
  };
}

export function ownerMapOf(employees: readonly ServerEmployee[]): OwnerMap {
  const map: OwnerMap = new Map();
  for (const employee of employees) {
    const facts = { name: employee.name ?? null, avatarId: employee.avatarId ?? null };
    if (employee.id) map.set(employee.id, facts);
    if (employee.accountId) map.set(employee.accountId, facts);
  }
  return map;
}

type EmployeePageRead = (request: {
  pageSize: number;
  refreshTime: number;
}) => Promise<EmployeePage>;

/** Pages from `from` until a page has no next page, is empty or does not advance refreshTime. */
export async function fetchEmployees(
  fetchPage: EmployeePageRead,
  from: number,
): Promise<{ employees: ServerEmployee[]; refreshTime: number }> {
  const employees: ServerEmployee[] = [];
  let cursor = from;
  for (let page = 0; page < EMPLOYEE_MAX_PAGES; page += 1) {
    const answer = await fetchPage({ pageSize: EMPLOYEE_PAGE_SIZE, refreshTime: cursor });
    const items = (answer.items ?? []).filter((employee) => employee.id);
    employees.push(...items);
    const pageTime = typeof answer.refreshTime === 'number' ? answer.refreshTime : 0;
    const advanced = pageTime > cursor;
    if (advanced) cursor = pageTime;
    if (!answer.hasNextPage || items.length === 0 || !advanced) break;
  }
  return { employees, refreshTime: cursor };
}

export async function syncColleagues(
  db: DbClient,
  fetchPage: EmployeePageRead,
  now: () => number = Date.now,
): Promise<OwnerMap> {
  const stored = await readCursor(db, EMPLOYEE_CURSOR_KEY);
  const { employees, refreshTime: cursor } = await fetchEmployees(fetchPage, stored);
  const t = now();
  const statements: DbStatement[] = stored === 0 ? [{ sql: 'DELETE FROM tenant_employees' }] : [];
  for (const employee of employees) statements.push(employeeRowStatement(employee, t, cursor));
  statements.push(cursorStatement(EMPLOYEE_CURSOR_KEY, cursor, t));
  await db.executeBatch(statements);
  return ownerMapOf(employees);
}
