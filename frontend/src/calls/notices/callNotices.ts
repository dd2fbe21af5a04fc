// The call notices of one room, from the real-time envelopes: a call created or ended, a member
// joining or leaving, recording switched, the call moved to another device.
import { createLogger } from '@/lib/logger';
import type { Push } from '@/realtime/pushCatalogue';
import type { CallMemberNotice, CallNotice } from '../callTypes';
import {
  CALLER_NAME_KEYS,
  compact,
  DEVICE_TYPES,
  finite,
  firstText,
  INITIATOR_ID_KEYS,
  text,
  type Raw,
} from './noticeFields';

const log = createLogger('CallNotices');

/** The pushes a room's call notices come from. */
export const CALL_NOTICE_PUSHES = [
  'callCreate',
  'callActive',
  'callEnd',
  'callCancel',
  'callTimeout',
  'callMemberJoin',
  'callMemberLeave',
  'callMemberReject',
  'callMemberCancel',
  'callRecordingStart',
  'callRecordingStop',
  'callDeviceSwitch',
] as const;

export type CallNoticePush = Push<(typeof CALL_NOTICE_PUSHES)[number]>;

const MEMBER_ID_KEYS = ['memberId', 'participate', 'participant', 'principalId', 'participantId'];
const SWITCH_MEMBER_KEYS = ['memberId', 'principalId', 'operatorId', 'callerId', 'calleeId'];
const DEVICE_SUFFIX = new RegExp(`-(${DEVICE_TYPES.join('|')})$`);

/** The device a media identity names at its end ("…-mac"), if any. */
export function deviceSuffixOf(identity: string | undefined): string | undefined {
  return identity?.trim().toLowerCase().match(DEVICE_SUFFIX)?.[1];
}

function memberNotice(
  content: Raw,
  base: { callSessionId: string; roomId: string },
  push: CallNoticePush,
) {
  const memberId = firstText(content, MEMBER_ID_KEYS);
  if (!memberId) {
    log.warn('call member notice without a member id ignored', {
      event: push.event,
      callSessionId: base.callSessionId,
    });
    return null;
  }
  const participantIdentity = firstText(content, ['participantIdentity', 'identity']);
  const notice: CallMemberNotice = {
    type: 'member',
    ...base,
    memberId,
    participantIdentity,
    osType: text(content.osType) ?? deviceSuffixOf(participantIdentity),
    reason: text(content.reason),
    role: text(content.role),
    status: text(content.status),
    state: push.key === 'callMemberJoin' ? 'joined' : 'left',
    updateTime: text(content.updateTime) ?? finite(content.updateTime),
  };
  return compact(notice);
}

/** The call notice a push carries for `roomId`, or null (other rooms: silently). */
export function parseCallNotice(push: CallNoticePush, roomId: string): CallNotice | null {
  const { content } = push;
  const callSessionId = text(content.callSessionId);
  if (!callSessionId) {
    log.warn('call notice without callSessionId ignored', {
      code: push.envelope.code,
      event: push.event,
    });
    return null;
  }
  if (content.roomId !== roomId) return null;
  const base = { callSessionId, roomId };
  switch (push.key) {
    case 'callDeviceSwitch':
      return compact({
        type: 'device_switch' as const,
        ...base,
        memberId: firstText(content, SWITCH_MEMBER_KEYS),
        sourceOsType: text(content.sourceOsType),
        targetOsType: text(content.targetOsType),
        osType: text(content.osType),
        status: text(content.status),
        version: finite(content.version),
      });
    case 'callRecordingStart':
    case 'callRecordingStop':
      return compact({
        type: 'recording' as const,
        ...base,
        state: push.key === 'callRecordingStart' ? ('active' as const) : ('stopped' as const),
        version: finite(content.version),
      });
    case 'callCreate':
    case 'callActive':
      return compact({
        type: 'create' as const,
        ...base,
        activeTime: finite(content.activeTime),
        status: text(content.status),
        version: finite(content.version),
        invitationId: text(content.invitationId),
        initiatorName: firstText(content, CALLER_NAME_KEYS),
        initiatorId: firstText(content, INITIATOR_ID_KEYS),
        joinedCount: finite(content.joinedCount),
      });
    case 'callEnd':
    case 'callCancel':
    case 'callTimeout':
      return compact({
        type: 'terminal' as const,
        ...base,
        status: text(content.status),
        version: finite(content.version),
      });
    case 'callMemberJoin':
    case 'callMemberLeave':
    case 'callMemberReject':
    case 'callMemberCancel':
      return memberNotice(content, base, push);
  }
}
