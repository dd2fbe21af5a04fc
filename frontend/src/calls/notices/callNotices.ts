// The call notices of one room, from the real-time envelopes: a call created or ended, a member
// joining or leaving, recording switched, the call moved to another device.
import { createLogger } from '@/lib/logger';
import { NOTICE_NAME, type SocketEnvelope } from '@/realtime/socketEnvelope';
import type { CallMemberNotice, CallNotice } from '../callTypes';
import {
  CALLER_NAME_KEYS,
  compact,
  DEVICE_TYPES,
  finite,
  firstText,
  INITIATOR_ID_KEYS,
  isRecord,
  text,
  type Raw,
} from './noticeFields';

const log = createLogger('CallNotices');

const CALL_CODES = new Set(['Call', 'CallMember', 'CallRecording', 'DeviceSwitch']);
const MEMBER_ID_KEYS = ['memberId', 'participate', 'participant', 'principalId', 'participantId'];
const SWITCH_MEMBER_KEYS = ['memberId', 'principalId', 'operatorId', 'callerId', 'calleeId'];
const MEMBER_EVENTS = new Set(['Join', 'Leave', 'Reject', 'Cancel']);
const TERMINAL_EVENTS = new Set(['End', 'Cancel', 'Timeout']);
const DEVICE_SUFFIX = new RegExp(`-(${DEVICE_TYPES.join('|')})$`);

type Envelope = Pick<SocketEnvelope, 'name' | 'code' | 'event' | 'content'>;

/** The device a media identity names at its end ("…-mac"), if any. */
export function deviceSuffixOf(identity: string | undefined): string | undefined {
  return identity?.trim().toLowerCase().match(DEVICE_SUFFIX)?.[1];
}

function memberNotice(
  content: Raw,
  base: { callSessionId: string; roomId: string },
  event: string,
) {
  const memberId = firstText(content, MEMBER_ID_KEYS);
  if (!memberId) {
    log.warn('call member notice without a member id ignored', {
      event,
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
    state: event === 'Join' ? 'joined' : 'left',
    updateTime: text(content.updateTime) ?? finite(content.updateTime),
  };
  return compact(notice);
}

/** The call notice an envelope carries for `roomId`, or null (other rooms and traffic: silently). */
export function parseCallNotice(envelope: Envelope, roomId: string): CallNotice | null {
  if (envelope.name !== NOTICE_NAME || !CALL_CODES.has(envelope.code)) return null;
  const { code, event, content } = envelope;
  if (!isRecord(content)) {
    log.warn('call notice with unreadable content ignored', { code, event });
    return null;
  }
  const callSessionId = text(content.callSessionId);
  if (!callSessionId) {
    log.warn('call notice without callSessionId ignored', { code, event });
    return null;
  }
  if (content.roomId !== roomId) return null;
  const base = { callSessionId, roomId };
  if (event === 'DeviceSwitch') {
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
  }
  if (code === 'CallRecording' && (event === 'Start' || event === 'Stop')) {
    return compact({
      type: 'recording' as const,
      ...base,
      state: event === 'Start' ? ('active' as const) : ('stopped' as const),
      version: finite(content.version),
    });
  }
  if (code === 'Call' && (event === 'Create' || event === 'Active')) {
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
  }
  if (code === 'Call' && TERMINAL_EVENTS.has(event)) {
    return compact({
      type: 'terminal' as const,
      ...base,
      status: text(content.status),
      version: finite(content.version),
    });
  }
  if (code === 'CallMember' && MEMBER_EVENTS.has(event)) return memberNotice(content, base, event);
  log.warn('call notice with an unknown event ignored', { code, event });
  return null;
}
