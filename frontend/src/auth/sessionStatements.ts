// Local statements of the signed-in account: the stored copy of the session (account, session
// row, tenant relations, employee profile, "current_user_id"), the e-mail update and the logout.
import type { AuthAccount, AuthSession } from './authTypes';
import { tokenVault } from './tokenVault';
import type {
  CallConfig,
  CurrentTenantInfo,
  TenantEmployeeProfile,
  TenantRelation,
} from '@/tenant/tenantTypes';
import { getAccountDb, getDbClient, setActiveAccountDb } from '@/db/dbLayer';
import type { DbRow, DbStatement } from '@/db/dbTypes';
import { flag, jsonText, readFlag, readJson, readNumber, readText } from '@/db/rowReaders';
import { placeholders } from '@/db/statements/sqlLists';
import { CURRENT_USER_KEY } from '@/db/statements/userConfigKeys';

export const SESSION_INCOMPLETE = 'AuthSession 缺少 auth 或 tenant context';

const READ_CONFIG = 'SELECT value FROM user_config WHERE key = ?';
const WRITE_CONFIG = 'INSERT OR REPLACE INTO user_config (key, value, updated_at) VALUES (?, ?, ?)';

const text = (value: unknown) => readText(value) || undefined;

function withoutAbsent<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

function accountFromRow(row: DbRow): AuthAccount {
  return withoutAbsent({
    id: String(row.id),
    name: readText(row.name) ?? '',
    mobile: text(row.mobile),
    email: text(row.email),
    countryCode: text(row.country_code),
    loginType: text(row.login_type),
    onlineId: text(row.online_id),
    personRoomId: text(row.person_room_id),
    systemAccountId: text(row.system_account_id),
    loginStatus: text(row.login_status),
    isMute: readFlag(row.is_mute),
    accountType: text(row.account_type),
    isInitial: readFlag(row.is_initial),
  });
}

function relationFromRow(row: DbRow): TenantRelation {
  return withoutAbsent({
    id: String(row.id),
    name: readText(row.name) ?? '',
    shortName: text(row.short_name),
    avatarId: text(row.avatar_id),
    unreadCount: readNumber(row.unread_count) ?? 0,
    accountId: text(row.tenant_account_id),
    relationId: text(row.relation_id),
    openId: text(row.open_id),
    bossServiceNumberId: text(row.boss_service_number_id),
    bossServiceNumberOwnerId: text(row.boss_service_number_owner_id),
    bossServiceNumberName: text(row.boss_service_number_name),
    bossServiceNumberAvatarId: text(row.boss_service_number_avatar_id),
    bossServiceNumberDescription: text(row.boss_service_number_description),
    bossServiceNumberMemberRoomId: text(row.boss_service_number_member_room_id),
    officialServiceNumberId: text(row.official_service_number_id),
    manageServiceNumberId: text(row.manage_service_number_id),
    systemRoomId: text(row.system_room_id),
    joinTime: text(row.join_time),
    isLastTenant: readFlag(row.is_last_tenant),
    callConfig: readJson<CallConfig | null>(row.call_config, null, 'tenant_relations.call_config'),
  });
}

function profileFromRow(row: DbRow): TenantEmployeeProfile {
  return withoutAbsent({
    id: String(row.id),
    accountId: readText(row.account_id) ?? '',
    tenantId: readText(row.tenant_id) ?? '',
    name: text(row.name),
    channel: text(row.channel),
    personRoomId: text(row.person_room_id),
    joinType: text(row.join_type),
    status: text(row.status),
    avatarId: text(row.avatar_id),
  });
}

/** The current tenant info of a relation, with the boss service number nested. */
export function tenantInfoFromRelation(
  relation: TenantRelation,
  employee: TenantEmployeeProfile | null,
): CurrentTenantInfo {
  const {
    bossServiceNumberId,
    bossServiceNumberAccountId,
    bossServiceNumberOwnerId,
    bossServiceNumberName,
    bossServiceNumberAvatarId,
    bossServiceNumberDescription,
    bossServiceNumberMemberRoomId,
    ...facts
  } = relation;
  return {
    ...facts,
    bossServiceNumber: bossServiceNumberId
      ? withoutAbsent({
          id: bossServiceNumberId,
          accountId: bossServiceNumberAccountId,
          ownerId: bossServiceNumberOwnerId,
          name: bossServiceNumberName,
          avatarId: bossServiceNumberAvatarId,
          description: bossServiceNumberDescription,
          memberRoomId: bossServiceNumberMemberRoomId,
        })
      : null,
    employeeInfo: employee,
  };
}

/**
 * The token of the account's session row. With a vault the row holds none: the vault has it. A
 * row written in the clear by an earlier build hands its token to the vault and is cleared.
 */
async function sessionToken(
  accountId: string,
  rowToken: string | null | undefined,
): Promise<string | null> {
  const vault = tokenVault();
  if (!vault) return rowToken ?? null;
  if (!rowToken) return vault.read(accountId);
  await vault.write(accountId, rowToken);
  await getAccountDb(accountId).execute(
    "UPDATE auth_sessions SET id = account_id, token = '' WHERE account_id = ?",
    [accountId],
  );
  return rowToken;
}

/** The stored session of the account named by "current_user_id", or null when incomplete. */
export async function getStoredSession(): Promise<AuthSession | null> {
  const db = await getDbClient();
  const current = await db.queryOne<{ value: unknown }>(READ_CONFIG, [CURRENT_USER_KEY]);
  const accountId = readText(current?.value);
  if (!accountId) return null;
  // The three reads go out together: each is a round trip to the shell.
  const [accountRow, sessionRow, relationRows] = await Promise.all([
    db.queryOne('SELECT * FROM auth_accounts WHERE id = ?', [accountId]),
    // The newest session row: a re-login never restores an older token.
    db.queryOne(
      'SELECT token, is_new_user, current_tenant_id, current_tenant_info FROM auth_sessions WHERE account_id = ? ORDER BY updated_at DESC, created_at DESC LIMIT 1',
      [accountId],
    ),
    db.query('SELECT * FROM tenant_relations WHERE account_id = ? ORDER BY updated_at DESC', [
      accountId,
    ]),
  ]);
  if (!accountRow || !sessionRow) return null;
  const token = await sessionToken(accountId, readText(sessionRow.token));
  if (!token) return null;
  const relations = relationRows.map(relationFromRow);
  const currentTenantId = readText(sessionRow.current_tenant_id) || relations[0]?.id || null;
  const profileRow = currentTenantId
    ? await db.queryOne(
        'SELECT * FROM tenant_employee_profiles WHERE account_id = ? AND tenant_id = ?',
        [accountId, currentTenantId],
      )
    : null;
  const currentEmployee = profileRow ? profileFromRow(profileRow) : null;
  const currentRelation = relations.find((relation) => relation.id === currentTenantId);
  const storedInfo = readJson<CurrentTenantInfo | null>(
    sessionRow.current_tenant_info,
    null,
    'auth_sessions.current_tenant_info',
  );
  const currentTenantInfo =
    storedInfo && typeof storedInfo === 'object'
      ? storedInfo
      : currentRelation
        ? tenantInfoFromRelation(currentRelation, currentEmployee)
        : null;
  const account = accountFromRow(accountRow);
  const isNewUser = readFlag(sessionRow.is_new_user);
  const facts = withoutAbsent({
    id: account.id,
    name: account.name,
    phone: account.mobile ?? '',
    lineId: account.onlineId,
    avatar: currentEmployee?.avatarId,
    tenantId: currentTenantId ?? undefined,
    tenantName: currentRelation?.name,
  });
  return {
    user: { ...facts, profile: { ...facts } },
    token,
    isNewUser,
    auth: { token, isAuthenticated: true, isNewUser, account },
    tenant: {
      accountId,
      tenants: relations,
      currentTenantId,
      currentTenantInfo,
      currentEmployee,
    },
  };
}

const RELATION_COLUMNS =
  'id, account_id, name, short_name, avatar_id, unread_count, tenant_account_id, relation_id, open_id, ' +
  'boss_service_number_id, boss_service_number_owner_id, boss_service_number_name, boss_service_number_avatar_id, ' +
  'boss_service_number_description, boss_service_number_member_room_id, official_service_number_id, ' +
  'manage_service_number_id, system_room_id, join_time, is_last_tenant, call_config, updated_at';

function employeeStatements(
  employee: TenantEmployeeProfile,
  account: AuthAccount,
  t: number,
): DbStatement[] {
  const values = [
    employee.id,
    employee.accountId || account.id,
    employee.tenantId,
    employee.name ?? null,
    employee.channel ?? null,
    employee.personRoomId ?? null,
    employee.joinType ?? null,
    employee.status ?? null,
    employee.avatarId ?? null,
  ];
  const columns =
    'id, account_id, tenant_id, name, channel, person_room_id, join_type, status, avatar_id';
  const statements: DbStatement[] = [
    {
      sql: `INSERT OR REPLACE INTO tenant_employee_profiles (${columns}, updated_at) VALUES (${placeholders(10)})`,
      params: [...values, t],
    },
    {
      sql: `INSERT OR REPLACE INTO tenant_employees (${columns}, updated_at, synced_at, is_deleted) VALUES (${placeholders(12)})`,
      params: [...values, t, t, 0],
    },
  ];
  if (employee.personRoomId) {
    statements.push({
      sql: 'UPDATE chat_rooms SET avatar = ?, updated_at = ? WHERE id = ?',
      params: [employee.avatarId ?? null, t, employee.personRoomId],
    });
  }
  const ids = [
    ...new Set([employee.id, account.id, employee.personRoomId].map((id) => id?.trim() ?? '')),
  ].filter(Boolean);
  if (ids.length > 0) {
    statements.push({
      sql: `UPDATE task_members SET member_name = ?, member_avatar = ? WHERE member_id IN (${placeholders(ids.length)})`,
      params: [employee.name || account.name, employee.avatarId ?? null, ...ids],
    });
  }
  return statements;
}

/**
 * Saves the session into its account's database in one batch. The batch names its account, so
 * it lands in that account's file whoever the auth store holds; earlier session rows of the
 * account go, so only the newest token is ever restored.
 */
export async function saveSession(
  session: AuthSession,
  now: () => number = Date.now,
): Promise<void> {
  const { auth, tenant } = session;
  if (!auth || !tenant) throw new Error(SESSION_INCOMPLETE);
  const account = auth.account;
  const accountId = account.id;
  await setActiveAccountDb(accountId);
  const t = now();
  const token = session.token || auth.token;
  // With a vault the token goes there first; the row is keyed by the account and holds none.
  const vault = tokenVault();
  if (vault) await vault.write(accountId, token);
  const statements: DbStatement[] = [
    {
      sql:
        'INSERT OR REPLACE INTO auth_accounts (id, name, mobile, email, country_code, login_type, online_id, person_room_id, ' +
        `system_account_id, login_status, is_mute, account_type, is_initial, updated_at) VALUES (${placeholders(14)})`,
      params: [
        accountId,
        account.name ?? '',
        account.mobile ?? null,
        account.email ?? null,
        account.countryCode ?? null,
        account.loginType ?? null,
        account.onlineId ?? null,
        account.personRoomId ?? null,
        account.systemAccountId ?? null,
        account.loginStatus ?? null,
        flag(account.isMute),
        account.accountType ?? null,
        flag(account.isInitial),
        t,
      ],
    },
    { sql: 'DELETE FROM auth_sessions WHERE account_id = ?', params: [accountId] },
    {
      sql:
        'INSERT OR REPLACE INTO auth_sessions (id, account_id, token, is_new_user, current_tenant_id, current_tenant_info, ' +
        `created_at, updated_at) VALUES (${placeholders(8)})`,
      params: [
        vault ? accountId : token,
        accountId,
        vault ? '' : token,
        flag(session.isNewUser),
        tenant.currentTenantId ?? null,
        jsonText(tenant.currentTenantInfo),
        t,
        t,
      ],
    },
    { sql: 'DELETE FROM tenant_relations WHERE account_id = ?', params: [accountId] },
    { sql: 'DELETE FROM tenant_employee_profiles WHERE account_id = ?', params: [accountId] },
    { sql: WRITE_CONFIG, params: [CURRENT_USER_KEY, accountId, t] },
    ...tenant.tenants.map((relation) => ({
      sql: `INSERT OR REPLACE INTO tenant_relations (${RELATION_COLUMNS}) VALUES (${placeholders(22)})`,
      params: [
        relation.id,
        accountId,
        relation.name ?? '',
        relation.shortName ?? null,
        relation.avatarId ?? null,
        relation.unreadCount ?? 0,
        relation.accountId ?? null,
        relation.relationId ?? null,
        relation.openId ?? null,
        relation.bossServiceNumberId ?? null,
        relation.bossServiceNumberOwnerId ?? null,
        relation.bossServiceNumberName ?? null,
        relation.bossServiceNumberAvatarId ?? null,
        relation.bossServiceNumberDescription ?? null,
        relation.bossServiceNumberMemberRoomId ?? null,
        relation.officialServiceNumberId ?? null,
        relation.manageServiceNumberId ?? null,
        relation.systemRoomId ?? null,
        relation.joinTime ?? null,
        flag(relation.isLastTenant),
        jsonText(relation.callConfig),
        t,
      ],
    })),
    ...(tenant.currentEmployee ? employeeStatements(tenant.currentEmployee, account, t) : []),
  ];
  await getAccountDb(accountId).executeBatch(statements);
}

/** Same as `saveSession`: the repositories' name for it. */
export const persistSession = saveSession;

/** Stores the account's e-mail (trimmed; empty as NULL). */
export async function updateAccountEmail(
  email: string,
  now: () => number = Date.now,
): Promise<void> {
  const db = await getDbClient();
  const current = await db.queryOne<{ value: unknown }>(READ_CONFIG, [CURRENT_USER_KEY]);
  const accountId = readText(current?.value);
  if (!accountId) return;
  const trimmed = email.trim();
  await getAccountDb(accountId).execute(
    'UPDATE auth_accounts SET email = ?, updated_at = ? WHERE id = ?',
    [trimmed || null, now(), accountId],
  );
}

/** Deletes the stored session tables, then returns to the default database. */
export async function logout(): Promise<void> {
  const db = await getDbClient();
  const vault = tokenVault();
  if (vault) {
    const accounts = await db.query<{ account_id: unknown }>(
      'SELECT DISTINCT account_id FROM auth_sessions',
    );
    for (const row of accounts) {
      const accountId = readText(row.account_id);
      if (accountId) await vault.remove(accountId);
    }
  }
  await db.executeBatch(
    ['tenant_employee_profiles', 'tenant_relations', 'auth_sessions', 'auth_accounts'].map(
      (table) => ({
        sql: `DELETE FROM ${table}`,
        params: [],
      }),
    ),
  );
  await setActiveAccountDb(null);
}
