// The call a chat room holds, read from the room queries, and whether it and its members still
// count.
import type { RoomCall, RoomCallMember } from './callTypes';
import { isRecord } from './notices/noticeFields';

const ENDED_CALL_STATUSES = new Set([
  'ended',
  'end',
  'canceled',
  'cancelled',
  'failed',
  'rejected',
  'timeout',
]);
const GONE_MEMBER_STATUSES = new Set([
  'left',
  'leave',
  'leaved',
  'offline',
  'rejected',
  'reject',
  'canceled',
  'cancelled',
  'cancel',
]);

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const numberOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;
const timeOrNull = (value: unknown): string | number | null =>
  typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value)) ? value : null;
const boolOrNull = (value: unknown): boolean | null => (typeof value === 'boolean' ? value : null);
const blank = (value: unknown): boolean => typeof value !== 'string' || value.trim() === '';

/** A member of a room call; null without a member id. */
export function readRoomCallMember(value: unknown): RoomCallMember | null {
  if (!isRecord(value) || blank(value.memberId)) return null;
  return {
    callSessionId: textOrNull(value.callSessionId),
    roomId: textOrNull(value.roomId),
    memberId: (value.memberId as string).trim(),
    role: textOrNull(value.role),
    status: textOrNull(value.status),
    joinTime: timeOrNull(value.joinTime),
    leftTime: timeOrNull(value.leftTime),
    updateTime: timeOrNull(value.updateTime),
    osType: textOrNull(value.osType),
  };
}

/** A room's call; null unless it names its `callSessionId`. */
export function readRoomCall(value: unknown): RoomCall | null {
  if (!isRecord(value) || blank(value.callSessionId)) return null;
  const members = Array.isArray(value.members)
    ? value.members
        .map(readRoomCallMember)
        .filter((member): member is RoomCallMember => member !== null)
    : null;
  const call: RoomCall = {
    callSessionId: (value.callSessionId as string).trim(),
    invitationId: textOrNull(value.invitationId),
    roomId: textOrNull(value.roomId),
    activeTime: numberOrNull(value.activeTime),
    enableRecording: boolOrNull(value.enableRecording),
    status: textOrNull(value.status),
    version: numberOrNull(value.version),
    endedTime: timeOrNull(value.endedTime),
    endReason: textOrNull(value.endReason),
    providerCode: textOrNull(value.providerCode),
    inviteLink: textOrNull(value.inviteLink),
    callerId: textOrNull(value.callerId),
    calleeId: textOrNull(value.calleeId),
    members,
  };
  const initiatorName = textOrNull(value.initiatorName);
  if (initiatorName !== null) call.initiatorName = initiatorName;
  return call;
}

const isEmptyTime = (value: string | number | null | undefined) =>
  value === null || value === undefined || (typeof value === 'string' && value.trim() === '');

const statusOf = (status: string | null | undefined) => (status ?? '').trim().toLowerCase();

/** The call is still going: it has an id, no end time and no final status. */
export function isRoomCallRunning(call: RoomCall | null | undefined): call is RoomCall {
  if (!call || blank(call.callSessionId) || !isEmptyTime(call.endedTime)) return false;
  const status = statusOf(call.status);
  return status === '' || !ENDED_CALL_STATUSES.has(status);
}

/** The member is still in the call: no leave time and no status saying it went. */
export function isRoomCallMemberPresent(member: RoomCallMember): boolean {
  if (!isEmptyTime(member.leftTime)) return false;
  const status = statusOf(member.status);
  return status === '' || !GONE_MEMBER_STATUSES.has(status);
}
