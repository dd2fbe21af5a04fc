// What a chat window shows of its room's calls: the running call the banner offers, the banner's
// record, who is who in the call and whether it records. Plain values in, plain values out.
import type { RoomMember } from '@/chat/chatTypes';
import type { CallCreateNotice, RoomCall } from '../callTypes';
import { isRoomCallMemberPresent } from '../roomCall';
import type { MemberProfile } from './roomCallParticipants';

/** The running call the banner offers. */
export interface OfferedCall {
  callId: string;
  invitationId: string | null;
  initiatorName: string;
  joinedCount: number;
}

/** What the banner shows: the call this room holds (`active`), else the offered call. */
export interface RoomCallBannerRecord {
  callId: string;
  initiatorName: string;
  joinedCount: number;
  active: boolean;
}

function joinedCountOf(call: RoomCall): number {
  return (call.members ?? []).filter((member) => {
    const status = (member.status ?? '').trim().toLowerCase();
    return status === 'joined' || status === 'active';
  }).length;
}

/**
 * A room call rings its callee, else the members present in it; a call without members is
 * addressed only when `emptyCounts`.
 */
export function addressedTo(
  call: RoomCall,
  myIds: ReadonlySet<string>,
  emptyCounts: boolean,
): boolean {
  const callee = call.calleeId?.trim();
  if (callee) return myIds.has(callee);
  const members = call.members ?? [];
  if (members.length === 0) return emptyCounts;
  return members.some(
    (member) => isRoomCallMemberPresent(member) && myIds.has(member.memberId.trim()),
  );
}

/** The pending "create" record as the call the banner offers; the customer's name goes first. */
export function offeredCallOf(
  pending: CallCreateNotice,
  customerName: string | undefined,
  roomCall: RoomCall | null | undefined,
): OfferedCall {
  return {
    callId: pending.callSessionId,
    invitationId: pending.invitationId?.trim() || null,
    initiatorName: customerName ?? pending.initiatorName?.trim() ?? '',
    joinedCount:
      pending.joinedCount ??
      (roomCall?.callSessionId === pending.callSessionId ? joinedCountOf(roomCall) : 0),
  };
}

/** The banner of the call this room holds, named by who started it. */
export function activeBannerOf(input: {
  callId: string;
  createdByMe: boolean;
  customerName: string | undefined;
  initiator: CallCreateNotice | undefined;
  myName: string;
  joinedCount: number;
}): RoomCallBannerRecord {
  const { callId, createdByMe, customerName, initiator, myName, joinedCount } = input;
  return {
    callId,
    initiatorName: createdByMe
      ? (customerName ?? myName)
      : customerName || initiator?.initiatorName?.trim() || myName,
    joinedCount,
    active: true,
  };
}

/** The first of the room's call records that is the record of `callId`. */
export function callRecordOf(
  callId: string | null,
  records: ReadonlyArray<RoomCall | null | undefined>,
): RoomCall | undefined {
  if (callId === null) return undefined;
  return records.find((call): call is RoomCall => call?.callSessionId === callId);
}

/** Recording shows as the notices say; before any, as the call's record says. */
export function recordingShown(
  noticed: 'active' | 'stopped' | undefined,
  record: RoomCall | undefined,
): boolean {
  return noticed !== undefined ? noticed === 'active' : record?.enableRecording === true;
}

/** The members' names and avatars by member id; a later entry of a member wins. */
export function memberProfilesOf(members: readonly RoomMember[]): Map<string, MemberProfile> {
  const profiles = new Map<string, MemberProfile>();
  for (const member of members) {
    const memberId = member.memberId?.trim();
    if (!memberId) continue;
    const name = member.userInfo?.name?.trim() || memberId;
    profiles.set(memberId, { name, avatarId: member.userInfo?.avatarId });
  }
  return profiles;
}
