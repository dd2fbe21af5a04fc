// How a message sits in a chat window: its side, the names and avatar text beside it, where a
// sender group starts, the channel badge, and which messages a room hides or draws differently.
import { HANDOVER_EVENT_NAMES } from '@/realtime/pushCatalogue';
import {
  PERSONAL_ROOM_TYPES,
  SYSTEM_ROOM_TYPES,
  isServiceRoom,
  type ChatMessage,
  type ChatRoom,
} from '../chatTypes';
import { serviceIdentityOf } from './messageViews';

export const GROUP_GAP_MS = 300000;
export const ASSISTANT_NAME = 'Lumo小助手';
export const VISITOR_NAME = '访客';
export const SELF_NAME = '我';

/** The signed-in user and the directories names are looked up in. */
export interface Viewer {
  ownIds: ReadonlySet<string>;
  employeeName?: string;
  userName?: string;
  bossOwnerId?: string;
  serviceNumberName?: string;
  /** Employees by id. */
  employeeNameOf?: (id: string) => string | undefined;
  /** The customer of a customer room, when known. */
  customer?: { remarkName?: string; name?: string };
}

export const CALL_EVENTS: ReadonlySet<string> = new Set([
  'CallCreate',
  'CallCancel',
  'CallEnd',
  'CallReject',
  'CallTimeout',
]);

const GENERIC_HANDOVER_TEXTS: ReadonlySet<string> = new Set([
  '有新的服務換手請求',
  '已取消換手',
  '已完成換手',
]);
export const HANDOVER_CARD_TITLES: ReadonlySet<string> = new Set([
  '服務換手',
  '服務換手申請',
  '服務換手已取消',
  '服務已接手',
]);

const trimmed = (value: string | undefined) => (value && value.trim() ? value.trim() : undefined);

export const isCustomerRoomOf = (room: ChatRoom) =>
  isServiceRoom(room) || room.bffType?.toLowerCase() === 'services';

export const isCallEvent = (message: ChatMessage) =>
  message.type === 'event' && CALL_EVENTS.has(message.event?.eventName ?? '');

const isSystemSourced = (message: ChatMessage) =>
  message.sender === 'system' || /system/i.test(message.sourceType ?? '');

/** A centred line: system, recall, system-sourced messages and events other than calls. */
export function isSystemLine(message: ChatMessage): boolean {
  if (message.type === 'system' || message.type === 'recall') return true;
  if (message.type === 'event') return !isCallEvent(message);
  // A card keeps its bubble, and with it its actions, whoever sent it.
  if (message.type === 'template') return false;
  return isSystemSourced(message) && !isCallEvent(message);
}

/** Whether the message belongs on the user's (right) side. */
export function isMine(message: ChatMessage, room: ChatRoom, viewer: Viewer): boolean {
  const own = Boolean(message.senderId && viewer.ownIds.has(message.senderId));
  const customerId = room.customerId ?? room.contactId;
  if (isCustomerRoomOf(room) && customerId) {
    if (message.senderId) return message.senderId !== customerId;
    return message.sender !== 'customer';
  }
  if (room.roomType === 'SERVICE_MEMBER' || PERSONAL_ROOM_TYPES.has(room.roomType))
    return own || message.sender === 'agent' || message.sender === 'me';
  if (room.roomType === 'BUSINESS') return own || message.sender === 'me';
  return message.sender === 'agent' || message.sender === 'me';
}

function memberName(room: ChatRoom, id: string | undefined): string | undefined {
  if (!id) return undefined;
  const member = room.members?.find((m) => m.memberId === id || m.userInfo?.id === id);
  return trimmed(member?.userInfo?.name);
}

/** The name beside a message: the user's own name on the right, the sender's on the left. */
export function displayNameOf(
  message: ChatMessage,
  room: ChatRoom,
  viewer: Viewer,
  mine: boolean,
): string {
  if (mine && (!message.senderId || viewer.ownIds.has(message.senderId) || message.sender === 'me'))
    return trimmed(viewer.employeeName) ?? trimmed(viewer.userName) ?? SELF_NAME;
  if (isCustomerRoomOf(room) && !mine)
    return (
      trimmed(viewer.customer?.remarkName) ??
      trimmed(viewer.customer?.name) ??
      trimmed(message.senderName) ??
      trimmed(room.name) ??
      VISITOR_NAME
    );
  return (
    memberName(room, message.senderId) ??
    (message.senderId ? trimmed(viewer.employeeNameOf?.(message.senderId)) : undefined) ??
    trimmed(message.senderName) ??
    trimmed(room.name) ??
    VISITOR_NAME
  );
}

/**
 * The sender's own name where one is known (the reply panel): the user's name for the user's
 * messages, else the member directory, the employee directory or the message's sender name.
 */
export function knownSenderNameOf(
  message: ChatMessage,
  room: ChatRoom | undefined,
  viewer: Viewer,
): string | undefined {
  if (message.sender === 'me' || (message.senderId && viewer.ownIds.has(message.senderId)))
    return trimmed(viewer.employeeName) ?? trimmed(viewer.userName) ?? SELF_NAME;
  return (
    (room ? memberName(room, message.senderId) : undefined) ??
    (message.senderId ? trimmed(viewer.employeeNameOf?.(message.senderId)) : undefined) ??
    trimmed(message.senderName)
  );
}

export const avatarTextOf = (name: string) => Array.from(name.trim())[0] ?? '';

/**
 * The sender label of a right-side message in a customer room: none for the user's own
 * messages, the assistant, the boss service number, or the agent with the identity it speaks for.
 */
export function customerRoomSenderLabel(message: ChatMessage, viewer: Viewer): string | undefined {
  if (message.senderId && viewer.ownIds.has(message.senderId)) return undefined;
  if (message.sender === 'me') return undefined;
  const name = trimmed(message.senderName);
  if (message.sender === 'ai' || name === ASSISTANT_NAME) return name ?? ASSISTANT_NAME;
  if (viewer.bossOwnerId && message.senderId === viewer.bossOwnerId)
    return name ?? trimmed(viewer.serviceNumberName) ?? 'Owner';
  const identity = serviceIdentityOf(message);
  if (identity && name) return `${name} for ${identity}`;
  return identity ?? name;
}

const CHANNELS: Record<string, string> = {
  line: 'LINE',
  facebook: 'Facebook',
  fb: 'Facebook',
  messenger: 'Facebook',
  instagram: 'Instagram',
  ig: 'Instagram',
  tivra: 'Tivra',
  webchat: 'WebChat',
  web: 'WebChat',
  whatsapp: 'WhatsApp',
};

export function normalizedChannel(channel: string | undefined): string | undefined {
  if (!channel) return undefined;
  return CHANNELS[channel.replace(/[\s_-]+/g, '').toLowerCase()];
}

const senderKey = (message: ChatMessage) => message.senderId ?? `kind:${message.sender}`;

/** A message drawn across the window: a system line, or a call event's line. */
export const isCentredLine = (message: ChatMessage) =>
  isSystemLine(message) || isCallEvent(message);

/** A message starts a new sender group after a centred line, another sender or channel, or 5 minutes. */
export function startsGroup(message: ChatMessage, previous: ChatMessage | undefined): boolean {
  if (!previous || isCentredLine(previous)) return true;
  if (senderKey(previous) !== senderKey(message)) return true;
  if (normalizedChannel(previous.channel) !== normalizedChannel(message.channel)) return true;
  return message.createdAt - previous.createdAt > GROUP_GAP_MS;
}

/**
 * How a message is drawn: not at all, a centred system line, a centred call line (with its phone
 * icon; no side, name, avatar or receipt), a plain text bubble, or its kind's own bubble.
 */
export type DisplayForm = 'hidden' | 'system' | 'call' | 'text' | 'bubble';

const isServiceButtonTemplate = (message: ChatMessage) =>
  (message.template?.actions ?? []).some((action) =>
    [action.code, action.type].some(
      (value) =>
        typeof value === 'string' &&
        /(service|agent)[_-]?(start|stop|end)|(start|stop|end)[_-]?(service|agent)/i.test(value),
    ),
  );

/** How a room draws a message. */
export function displayFormOf(message: ChatMessage, room: ChatRoom): DisplayForm {
  const eventName = message.event?.eventName ?? '';
  if (message.type === 'event' && !message.text.trim()) return 'hidden';
  if (isCustomerRoomOf(room) && message.type === 'template') {
    if (HANDOVER_CARD_TITLES.has(message.template?.title ?? '')) return 'hidden';
    if (isServiceButtonTemplate(message)) return 'hidden';
  }
  if (room.roomType === 'SERVICE_MEMBER' && HANDOVER_EVENT_NAMES.has(eventName)) {
    return GENERIC_HANDOVER_TEXTS.has(message.text.trim()) ? 'hidden' : 'text';
  }
  if (isCallEvent(message)) return 'call';
  if (isSystemLine(message)) return 'system';
  return 'bubble';
}

/** The pending handover action's label in team rooms: the sponsor cancels, others take over. */
export function handoverActionText(sponsorId: string | undefined, viewer: Viewer): string {
  return sponsorId && viewer.ownIds.has(sponsorId) ? '取消' : '接續';
}

export interface MessageDisplay {
  form: DisplayForm;
  mine: boolean;
  name: string;
  avatarText: string;
  /** The name over the bubble, when shown. */
  senderLabel?: string;
  channelBadge?: string;
  groupStart: boolean;
}

/** Everything a chat window needs to place one message. */
export function messageDisplayOf(
  message: ChatMessage,
  room: ChatRoom,
  viewer: Viewer,
  previous?: ChatMessage,
): MessageDisplay {
  const form = displayFormOf(message, room);
  const centred = form === 'system' || form === 'call';
  const mine = centred ? false : isMine(message, room, viewer);
  const name = displayNameOf(message, room, viewer, mine);
  const groupStart = startsGroup(message, previous);
  const customerRoom = isCustomerRoomOf(room);
  let senderLabel: string | undefined;
  if (!centred && form !== 'hidden') {
    if (mine) senderLabel = customerRoom ? customerRoomSenderLabel(message, viewer) : undefined;
    else if (groupStart) senderLabel = name;
  }
  const channelBadge =
    customerRoom && !mine && groupStart && form === 'bubble'
      ? normalizedChannel(message.channel)
      : undefined;
  return {
    form,
    mine,
    name,
    avatarText: avatarTextOf(name),
    senderLabel,
    channelBadge,
    groupStart,
  };
}

export const isSystemRoom = (room: ChatRoom) => SYSTEM_ROOM_TYPES.has(room.roomType);
