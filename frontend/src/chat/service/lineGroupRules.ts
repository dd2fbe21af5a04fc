// Who a LINE group's members panel lists: the internal members (live or deleted), the assistants
// bound to the group, and the service number's assistants that may still be added.
import type { ServerAssistant, ServerRoomMember } from '@/tenant/memberOperations';

export interface GroupMember {
  id: string;
  name: string;
  deleted: boolean;
}

const statusOf = (value: unknown) =>
  String(value ?? '')
    .trim()
    .toLowerCase();
const isLive = (status: unknown) => ['enable', 'active', 'normal', ''].includes(statusOf(status));
const isDeleted = (status: unknown) => statusOf(status) === 'delete';
const isAssistant = (member: ServerRoomMember) => statusOf(member.type) === 'assistant';
const idOf = (member: ServerRoomMember) =>
  member.memberId?.trim() || member.userInfo?.id?.trim() || '';
const memberOf = (member: ServerRoomMember): GroupMember => ({
  id: idOf(member),
  name: member.userInfo?.name?.trim() || idOf(member),
  deleted: isDeleted(member.status),
});

/** The room's members who are people of the team, live or deleted. */
export function internalMembers(members: readonly ServerRoomMember[]): GroupMember[] {
  return members
    .filter((member) => !isAssistant(member) && idOf(member))
    .filter((member) => isLive(member.status) || isDeleted(member.status))
    .map(memberOf);
}

/** The assistants live in the group. */
export function groupAssistants(members: readonly ServerRoomMember[]): GroupMember[] {
  return members
    .filter((member) => isAssistant(member) && idOf(member) && isLive(member.status))
    .map(memberOf);
}

export type AssistantEntry = ServerAssistant & { paymentStatus?: string | null };

/** The service number's usable assistants not already live in the group. */
export function addableAssistants(
  assistants: readonly AssistantEntry[],
  members: readonly ServerRoomMember[],
): AssistantEntry[] {
  const live = new Set(groupAssistants(members).map((member) => member.id));
  return assistants.filter(
    (assistant) =>
      Boolean(assistant.id) &&
      ['active', 'enable'].includes(statusOf(assistant.status)) &&
      statusOf(assistant.paymentStatus) !== 'unpaid' &&
      !live.has(assistant.id!),
  );
}

/** A contact of the group has joined as a member when its type is set and not "independent". */
export const joinedAsMember = (contactType: string | null | undefined) => {
  const type = statusOf(contactType);
  return type !== '' && type !== 'independent';
};
