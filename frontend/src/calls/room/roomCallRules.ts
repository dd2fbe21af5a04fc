// The rules a chat room's call control decides by: which rooms offer calls, the texts of call
// failures and device switches, whether the same account is in the call on another device, and
// whether hanging up ends the call for everybody or only leaves it.
import type { CallMemberNotice, RoomCallMember } from '../callTypes';
import { isSamePerson, unwrapIdentity } from '../notices/callIdentity';

const CUSTOMER_ROOM_TYPES = new Set(['SERVICES', 'services']);
const HEADER_CALL_ROOM_TYPES = new Set([
  'SERVICE_MEMBER',
  'service_member',
  'BUSINESS',
  'business',
]);

export const isCustomerRoom = (roomType: string | null | undefined) =>
  roomType !== null && roomType !== undefined && CUSTOMER_ROOM_TYPES.has(roomType);

/** Team rooms and task rooms: the call button sits in their header. */
export const isHeaderCallRoom = (roomType: string | null | undefined) =>
  roomType !== null && roomType !== undefined && HEADER_CALL_ROOM_TYPES.has(roomType);

export const isCallRoom = (roomType: string | null | undefined) =>
  isHeaderCallRoom(roomType) || isCustomerRoom(roomType);

const TIMEOUT_WORDS = ['timed out', 'timeout', 'code=101'];

/** What a failed call action tells the user. */
export function callErrorText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  const lower = message.toLowerCase();
  if (TIMEOUT_WORDS.some((word) => lower.includes(word))) return '通話連線超時，請稍後重試';
  return message.trim() ? message : fallback;
}

const DEVICE_LABELS: Readonly<Record<string, string>> = {
  ios: 'iPhone',
  android: 'Android 手機',
  mac: 'Mac 電腦',
  windows: 'Windows 電腦',
  pc: 'Windows 電腦',
  web: '網頁端',
};

export function deviceLabel(osType: string | null | undefined): string {
  return DEVICE_LABELS[(osType ?? '').trim().toLowerCase()] ?? '其他設備';
}

/** The toast of a call moved to another device of the same account. */
export const switchedAwayText = (targetOsType: string | null | undefined) =>
  `通話已切換至${deviceLabel(targetOsType)}`;

const ACTIVE_MEMBER_STATUSES = new Set(['joining', 'joined', 'active']);

export interface DeviceConflictInput {
  myMemberId: string | null | undefined;
  myDeviceType: string | null | undefined;
  /** The member notices of this call. */
  memberRecords: readonly CallMemberNotice[];
  /** The members the room's call record lists. */
  roomCallMembers: readonly RoomCallMember[];
}

/** Whether my account is in the call from another kind of device (unknown ids: never). */
export function hasDeviceConflict(input: DeviceConflictInput): boolean {
  const memberId = input.myMemberId?.trim();
  const device = input.myDeviceType?.trim().toLowerCase();
  if (!memberId || !device) return false;
  const conflicting = (record: {
    memberId: string;
    status?: string | null;
    osType?: string | null;
  }) =>
    record.memberId.trim() === memberId &&
    ACTIVE_MEMBER_STATUSES.has((record.status ?? '').trim().toLowerCase()) &&
    (record.osType ?? '').trim().toLowerCase() !== device;
  return (
    input.memberRecords.some((record) => record.state === 'joined' && conflicting(record)) ||
    input.roomCallMembers.some(conflicting)
  );
}

export interface JoinedParticipant {
  identity: string;
  state: 'joined' | 'left';
}

/**
 * Hanging up in a customer room ends the call for everybody, unless my account is joined from
 * another device too; anywhere else it only leaves.
 */
export function hangUpEndsCall(input: {
  customerRoom: boolean;
  localIdentity: string;
  participants: readonly JoinedParticipant[];
}): boolean {
  if (!input.customerRoom) return false;
  const local = unwrapIdentity(input.localIdentity);
  return !input.participants.some(
    (participant) =>
      participant.state === 'joined' &&
      unwrapIdentity(participant.identity) !== local &&
      isSamePerson(participant.identity, input.localIdentity),
  );
}
