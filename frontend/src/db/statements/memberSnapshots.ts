// The member snapshots of the local database: a server's list of a service number's members (its
// assistants apart) or of a room's members, as the batch that replaces the stored copy.
import type { DbStatement } from '../dbTypes';
import { placeholders } from './sqlLists';

/** A member as the server lists it (room or service-number members). */
export interface MemberInput {
  id?: string | null;
  memberId?: string | null;
  accountId?: string | null;
  name?: string | null;
  avatarId?: string | null;
  status?: string | null;
  privilege?: string | null;
  type?: string | null;
  serviceNumberId?: string | null;
  lastReceivedSequence?: number | null;
  lastReadSequence?: number | null;
  firstSequence?: number | null;
}

export const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
export const memberIdOf = (member: MemberInput) => trimmed(member.memberId ?? member.id);
const isAssistant = (type: unknown) => trimmed(type).toLowerCase() === 'assistant';

/** The batch of a service-number member snapshot: assistants to their cache, the others as members. */
export function serviceNumberSnapshot(
  tenantId: string,
  serviceNumberId: string,
  memberRoomId: string,
  members: readonly MemberInput[],
  t: number,
): DbStatement[] {
  const statements: DbStatement[] = [
    {
      sql: 'DELETE FROM tenant_members WHERE tenant_id = ? AND service_number_id = ?',
      params: [tenantId, serviceNumberId],
    },
    {
      sql: 'DELETE FROM tenant_assistant_cache WHERE tenant_id = ? AND service_number_id = ?',
      params: [tenantId, serviceNumberId],
    },
  ];
  for (const member of members) {
    const id = memberIdOf(member);
    if (!id) continue;
    if (isAssistant(member.type)) {
      statements.push({
        sql:
          'INSERT OR REPLACE INTO tenant_assistant_cache (tenant_id, service_number_id, assistant_id, name, avatar_id, avatar_url, ' +
          `status, description, source, update_time) VALUES (${placeholders(10)})`,
        params: [
          tenantId,
          serviceNumberId,
          id,
          member.name,
          member.avatarId,
          null,
          member.status,
          null,
          null,
          t,
        ],
      });
    } else {
      statements.push({
        sql:
          'INSERT OR REPLACE INTO tenant_members (member_id, tenant_id, room_id, service_number_id, account_id, user_id, name, ' +
          'avatar_id, status, privilege, type, mute, top, top_time, last_read_sequence, last_received_sequence, create_time, ' +
          `update_time, deleted) VALUES (${placeholders(19)})`,
        params: [
          id,
          tenantId,
          memberRoomId,
          serviceNumberId,
          member.accountId,
          null,
          member.name,
          member.avatarId,
          member.status,
          member.privilege,
          'User',
          null,
          null,
          null,
          null,
          null,
          t,
          t,
          0,
        ],
      });
    }
  }
  return statements;
}

/** The batch of a room member snapshot; the notice-driven variant leaves the sequences NULL. */
export function roomMemberSnapshot(
  tenantId: string,
  roomId: string,
  members: readonly MemberInput[],
  t: number,
  withSequences = true,
): DbStatement[] {
  const statements: DbStatement[] = [
    {
      sql: 'DELETE FROM room_members WHERE tenant_id = ? AND room_id = ?',
      params: [tenantId, roomId],
    },
  ];
  for (const member of members) {
    const id = memberIdOf(member);
    if (!id) continue;
    statements.push({
      sql:
        'INSERT OR REPLACE INTO room_members (id, create_time, update_time, member_id, type, room_id, account_id, tenant_id, ' +
        `status, last_received_sequence, last_read_sequence, first_sequence, service_number_id) VALUES (${placeholders(13)})`,
      params: [
        `${roomId}:${id}`,
        t,
        t,
        id,
        member.type || 'User',
        roomId,
        member.accountId,
        tenantId,
        member.status,
        withSequences ? member.lastReceivedSequence : null,
        withSequences ? member.lastReadSequence : null,
        withSequences ? member.firstSequence : null,
        member.serviceNumberId,
      ],
    });
  }
  return statements;
}
