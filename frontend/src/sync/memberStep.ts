// The service-number member step of the full synchronisation: the members of the current
// tenant's boss service number (read from the local session and tenant rows) replace the local
// member and assistant rows of that service number.
import type { DbClient } from '@/db/dbTypes';
import { serviceNumberSnapshot, type MemberInput } from '@/db/statements/memberSnapshots';
import { readAccountScope } from './valueRules';

export interface MemberScope {
  tenantId: string;
  serviceNumberId: string;
  memberRoomId: string | null;
}

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** The account's tenant with a boss service number: the current one when known, else the last used. */
export async function readMemberScope(db: DbClient): Promise<MemberScope | null> {
  const { accountId, tenantId } = await readAccountScope(db);
  if (!accountId) return null;
  const row = await db.queryOne(
    'SELECT id, boss_service_number_id, boss_service_number_member_room_id FROM tenant_relations ' +
      "WHERE account_id = ? AND boss_service_number_id IS NOT NULL AND TRIM(boss_service_number_id) != '' " +
      'AND (? IS NULL OR id = ?) ORDER BY is_last_tenant DESC, updated_at DESC LIMIT 1',
    [accountId, tenantId, tenantId],
  );
  const tenant = trimmed(row?.id);
  const serviceNumberId = trimmed(row?.boss_service_number_id);
  if (!tenant || !serviceNumberId) return null;
  return {
    tenantId: tenant,
    serviceNumberId,
    memberRoomId: trimmed(row?.boss_service_number_member_room_id) || null,
  };
}

/** Answers the scope written, or null when there was none. */
export async function syncServiceNumberMembers(
  db: DbClient,
  listMembers: (serviceNumberId: string) => Promise<MemberInput[]>,
  now: () => number = Date.now,
): Promise<MemberScope | null> {
  const scope = await readMemberScope(db);
  if (!scope) return null;
  const members = await listMembers(scope.serviceNumberId);
  await db.executeBatch(
    serviceNumberSnapshot(
      scope.tenantId,
      scope.serviceNumberId,
      scope.memberRoomId ?? scope.serviceNumberId,
      members,
      now(),
    ),
  );
  return scope;
}
