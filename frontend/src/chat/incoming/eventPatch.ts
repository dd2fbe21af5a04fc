// The service and call state an event message leaves on its room in the lists: the session the
// room is in, its agent, sponsor and handover, and the running call.
import { HANDOVER_EVENTS, HANDOVER_EVENT_NAMES } from '@/realtime/pushCatalogue';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { isRecord, nonBlank } from '../messageContent';
import { readRoomCall } from '@/calls/roomCall';

type Raw = Record<string, unknown>;

/** Names that only say "somebody" and never replace a known agent name. */
const PLACEHOLDER_NAMES = new Set(['系統', '系统', '客服', '未知用戶', '未知用户', 'Lumo小助手']);

const STOP_EVENTS = new Set([
  'AgentStop',
  'RobotStop',
  'CustomerStop',
  'Timeout',
  'NoWorkTimeStop',
]);
const AGENT_EVENTS = new Set([
  'AgentStart',
  'AgentActive',
  'SessionAutoTransfer',
  'SessionMakeTransfer',
  'SessionTransfer',
  HANDOVER_EVENTS.complete,
]);
const CALL_ENDS = new Set(['CallEnd', 'CallCancel', 'CallTimeout']);

/** Events that never replace the room's preview. */
const QUIET_EVENTS = new Set(['AgentActive', 'DistributeActive']);
/** Handover events the user sent leave a service room's preview as it was. */
const OWN_HANDOVER_EVENTS = HANDOVER_EVENT_NAMES;

export const eventNameOf = (message: ChatMessage): string | undefined =>
  message.type === 'event' ? message.event?.eventName : undefined;

const contentOf = (message: ChatMessage): Raw =>
  isRecord(message.structuredContent) ? message.structuredContent : {};

const first = (content: Raw, keys: readonly string[]): string | undefined => {
  for (const key of keys) {
    const value = nonBlank(content[key]);
    if (value) return value;
  }
  return undefined;
};

const realName = (value: string | undefined) =>
  value && !PLACEHOLDER_NAMES.has(value.trim()) ? value : undefined;

export const isOwnSender = (message: ChatMessage) =>
  message.sender === 'me' || message.sender === 'agent';

/**
 * Whether the message replaces the room's preview, time and source; `own` holds the current
 * user's ids (events arrive with the system as their sender, their sender id says who).
 */
export function replacesPreview(
  message: ChatMessage,
  room: ChatRoom,
  own: ReadonlySet<string>,
): boolean {
  const event = eventNameOf(message);
  if (!event) return true;
  if (QUIET_EVENTS.has(event)) return false;
  const mine =
    isOwnSender(message) || (message.senderId !== undefined && own.has(message.senderId));
  return !(room.roomType === 'SERVICES' && mine && OWN_HANDOVER_EVENTS.has(event));
}

function callPatch(event: string, message: ChatMessage, content: Raw): Partial<ChatRoom> | null {
  if (CALL_ENDS.has(event)) return { call: null };
  if (event !== 'CallCreate') return null;
  const call = readRoomCall({
    callSessionId: first(content, ['callSessionId']),
    invitationId: first(content, ['invitationId']),
    roomId: first(content, ['roomId']) ?? message.roomId,
    activeTime: message.createdAt,
    status: first(content, ['status']),
    initiatorName:
      first(content, ['creatorName', 'initiatorName', 'operatorName', 'principalName']) ??
      message.senderName,
  });
  return call ? { call } : null;
}

/**
 * The patch an event leaves on its room; `own` holds the current user's ids. Null when the
 * event changes neither the service nor the call.
 */
export function roomPatchOfEvent(
  message: ChatMessage,
  own: ReadonlySet<string>,
): Partial<ChatRoom> | null {
  const event = eventNameOf(message);
  if (!event) return null;
  const content = contentOf(message);
  if (event.startsWith('Call')) return callPatch(event, message, content);
  if (event === 'RobotActive')
    return {
      status: 'robot_serving',
      sessionStatus: 'RobotActive',
      agentId: undefined,
      agentName: undefined,
      serviceStartedAt: null,
    };
  if (STOP_EVENTS.has(event))
    return {
      status: 'completed',
      sessionStatus: event as ChatRoom['sessionStatus'],
      agentId: undefined,
      agentName: undefined,
    };
  if (event === 'DistributeActive')
    return {
      status: 'serving',
      sessionStatus: 'DistributeActive',
      sessionId: first(content, ['sessionId']),
      agentId: undefined,
      agentName: undefined,
      sponsorId: undefined,
      isTransfer: false,
    };
  if (AGENT_EVENTS.has(event)) {
    const agentId =
      first(content, ['agentId', 'acceptorId', 'sponsorId', 'senderId']) ?? message.senderId;
    const agentName =
      realName(first(content, ['agentName', 'acceptorName', 'sponsorName', 'senderName'])) ??
      realName(message.senderName);
    return {
      status: event === 'AgentActive' && agentId && own.has(agentId) ? 'my_serving' : 'serving',
      sessionStatus: 'AgentActive',
      agentId,
      ...(agentName ? { agentName } : {}),
      serviceStartedAt: message.createdAt,
      sponsorId: undefined,
      isTransfer: false,
    };
  }
  if (event === HANDOVER_EVENTS.start) {
    const acceptor = first(content, ['acceptorId', 'agentId']);
    const sponsor = first(content, ['sponsorId', 'senderId']) ?? message.senderId;
    const mine = Boolean((sponsor && own.has(sponsor)) || (acceptor && own.has(acceptor)));
    const patch: Partial<ChatRoom> = {
      sessionStatus: 'AgentActive',
      sponsorId: sponsor,
      isTransfer: true,
      transferReason: first(content, ['reason', 'reasonText']),
      ...(acceptor ? { agentId: acceptor } : {}),
    };
    if (mine) patch.status = 'my_serving';
    else if (acceptor) patch.status = 'serving';
    return patch;
  }
  if (event === HANDOVER_EVENTS.cancel)
    return { sponsorId: undefined, isTransfer: false, transferReason: undefined };
  return null;
}
