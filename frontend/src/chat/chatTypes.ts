// The chat records the store, the facade and the screens share: rooms and messages, and the
// normalisation of the server's room types, room statuses and session statuses.
import type { RoomCall } from '@/calls/callTypes';

export type RoomType =
  | 'SERVICES'
  | 'SERVICE_MEMBER'
  | 'PERSON'
  | 'ACCOUNT_PERSON'
  | 'SYSTEM'
  | 'LUMO_SYSTEM'
  | 'TIVRA_SYSTEM'
  | 'BUSINESS'
  | 'GROUP'
  | 'LINE_GROUP'
  | 'DISCUSS'
  | 'FRIEND';

export type RoomStatus =
  | 'new_case'
  | 'new_case_marked'
  | 'robot_serving'
  | 'my_chat_room'
  | 'my_serving_marked'
  | 'my_serving'
  | 'serving'
  | 'completed'
  | 'Delete';

export type SessionStatus =
  | 'AgentActive'
  | 'RobotActive'
  | 'AgentStop'
  | 'RobotStop'
  | 'DistributeActive'
  | 'CustomerStop'
  | 'Timeout'
  | 'NoWorkTimeStop';

export type SenderKind = 'customer' | 'secretary' | 'system' | 'ai' | 'me';

export interface RoomMember {
  id?: string;
  memberId: string;
  type?: string;
  status?: string;
  privilege?: string;
  lastReadSequence?: number;
  lastReceivedSequence?: number;
  firstSequence?: number;
  userInfo?: { id?: string; openId?: string; name?: string; avatarId?: string };
}

export interface LastSession {
  sessionId?: string;
  customerId?: string;
  agentId?: string;
  startTime?: number;
  serviceTime?: number;
  status?: string;
  channel?: string;
  appointChannel?: string;
}

export interface ServiceRoomCheckData {
  useConsultAI?: boolean;
  useAssistAI?: boolean;
  channelActiveArray?: Array<{ channel?: string; isAvailable?: boolean }>;
  lastSession?: LastSession;
}

export type HandoverState =
  | { status: 'idle' }
  | { status: 'waiting'; reason?: string; note?: string; initiatedBy?: string; startedAt?: number }
  | { status: 'accepted'; acceptedBy?: string; acceptedAt?: number };

export interface ChatRoom {
  id: string;
  name?: string;
  roomType: RoomType;
  bffType?: string;
  status: RoomStatus;
  sessionStatus?: SessionStatus;
  sessionId?: string;
  tenantId?: string;
  serviceNumberId?: string;
  customerId?: string;
  contactId?: string;
  ownerId?: string;
  contactType?: string;
  customerStatus?: string;
  avatar?: string;
  avatarBg?: string;
  avatarText?: string;
  lastMessage?: string;
  time?: string;
  updateTime?: string;
  lastSequence?: number;
  messageSource?: SenderKind;
  unreadCount?: number;
  isRead?: boolean;
  lastReadMessageId?: string;
  isPinned?: boolean;
  isFavorite?: boolean;
  isVip?: boolean;
  isMuted?: boolean;
  hasDraft?: boolean;
  draftText?: string;
  draftUpdatedAt?: number;
  hasFailed?: boolean;
  hiddenToSecretary?: boolean;
  agentId?: string;
  agentName?: string;
  serviceStartedAt?: number | null;
  sponsorId?: string;
  isTransfer?: boolean;
  transferReason?: string;
  handover?: HandoverState;
  serviceRoomCheckData?: ServiceRoomCheckData;
  memberCount?: number;
  members?: RoomMember[];
  businessId?: string;
  parentRoomId?: string;
  taskInfo?: Record<string, unknown>;
  mergeTargetRoomId?: string;
  secretaryName?: string;
  call?: RoomCall | null;
  hydrationStatus?: 'loading' | 'hydrated' | 'failed';
}

export type MessageType =
  | 'text'
  | 'at'
  | 'image'
  | 'video'
  | 'voice'
  | 'file'
  | 'sticker'
  | 'template'
  | 'json'
  | 'event'
  | 'system'
  | 'recall'
  | 'location';

export const MESSAGE_TYPES: ReadonlySet<string> = new Set<MessageType>([
  'text',
  'at',
  'image',
  'video',
  'voice',
  'file',
  'sticker',
  'template',
  'json',
  'event',
  'system',
  'recall',
  'location',
]);

export type MessageStatus = 'sending' | 'sent' | 'delivered' | 'read' | 'failed' | 'cancelled';

export const MESSAGE_STATUSES: ReadonlySet<string> = new Set<MessageStatus>([
  'sending',
  'sent',
  'delivered',
  'read',
  'failed',
  'cancelled',
]);

export interface MessageAttachment {
  fileId?: string;
  fileKey?: string;
  bucketName?: string;
  fileName?: string;
  fileSize?: number;
  fileUrl?: string;
  thumbnailUrl?: string;
  thumbnailSize?: number;
  thumbnailWidth?: number;
  thumbnailHeight?: number;
  width?: number;
  height?: number;
  duration?: number;
  mimeType?: string;
  stickerId?: string;
  packageId?: string;
  localPreviewUrl?: string;
}

export interface MessageTemplate {
  title: string;
  subtitle?: string;
  description?: string;
  imageUrl?: string;
  orientation?: 'horizontal' | 'vertical';
  statusBadge?: { text: string; tone: 'muted' | 'success' };
  actions?: Array<Record<string, unknown>>;
}

export interface MessageEvent {
  eventName: string;
  text: string;
}

export interface Mention {
  target: { kind: 'member'; memberId: string } | { kind: 'all'; displayName: 'All' };
  tokenText: string;
}

export interface ChatMessage {
  id: string;
  roomId: string;
  tenantId?: string;
  sequence?: number;
  readSequence?: number;
  sender: string;
  sourceType?: string;
  senderId?: string;
  senderName?: string;
  senderAvatar?: string;
  type: MessageType;
  text: string;
  createdAt: number;
  status: MessageStatus;
  attachment?: MessageAttachment;
  template?: MessageTemplate;
  event?: MessageEvent;
  location?: Record<string, unknown>;
  replyToId?: string;
  mentions?: Mention[];
  structuredContent?: Record<string, unknown>;
  senderIdentityContent?: Record<string, unknown>;
  channel?: string;
  appointChannel?: string;
  flag?: unknown;
  roomName?: string;
  roomUnreadCount?: number;
}

const squash = (value: string) => value.replace(/[\s_-]+/g, '').toLowerCase();

const ROOM_TYPES: Record<string, RoomType> = {
  services: 'SERVICES',
  servicemember: 'SERVICE_MEMBER',
  person: 'PERSON',
  accountperson: 'ACCOUNT_PERSON',
  mychatroom: 'PERSON',
  system: 'SYSTEM',
  systemchatroom: 'SYSTEM',
  lumosystem: 'LUMO_SYSTEM',
  robot: 'LUMO_SYSTEM',
  tivrasystem: 'TIVRA_SYSTEM',
  business: 'BUSINESS',
  taskroom: 'BUSINESS',
  group: 'GROUP',
  linegroup: 'LINE_GROUP',
  discuss: 'DISCUSS',
  friend: 'FRIEND',
};

/** A server type text as a room type; unknown or missing values are service rooms. */
export function normalizeRoomType(value: unknown): RoomType {
  if (typeof value !== 'string') return 'SERVICES';
  return ROOM_TYPES[squash(value)] ?? 'SERVICES';
}

const ROOM_STATUSES: ReadonlySet<string> = new Set([
  'new_case',
  'new_case_marked',
  'robot_serving',
  'my_chat_room',
  'my_serving_marked',
  'my_serving',
  'serving',
  'completed',
  'Delete',
]);

export function normalizeRoomStatus(value: unknown): RoomStatus {
  return typeof value === 'string' && ROOM_STATUSES.has(value) ? (value as RoomStatus) : 'new_case';
}

const SESSION_STATUSES: ReadonlySet<string> = new Set([
  'AgentActive',
  'RobotActive',
  'AgentStop',
  'RobotStop',
  'DistributeActive',
  'CustomerStop',
  'Timeout',
  'NoWorkTimeStop',
]);

export function normalizeSessionStatus(value: unknown): SessionStatus | undefined {
  return typeof value === 'string' && SESSION_STATUSES.has(value)
    ? (value as SessionStatus)
    : undefined;
}

export const ACTIVE_SESSIONS: ReadonlySet<string> = new Set(['AgentActive', 'DistributeActive']);
export const STOPPED_SESSIONS: ReadonlySet<string> = new Set([
  'AgentStop',
  'Timeout',
  'CustomerStop',
  'RobotStop',
  'NoWorkTimeStop',
]);

export const TEAM_ROOM_TYPES: ReadonlySet<RoomType> = new Set(['SERVICE_MEMBER']);
export const PERSONAL_ROOM_TYPES: ReadonlySet<RoomType> = new Set(['PERSON', 'ACCOUNT_PERSON']);
export const SYSTEM_ROOM_TYPES: ReadonlySet<RoomType> = new Set([
  'SYSTEM',
  'LUMO_SYSTEM',
  'TIVRA_SYSTEM',
]);
export const GROUP_ROOM_TYPES: ReadonlySet<RoomType> = new Set(['GROUP', 'LINE_GROUP', 'DISCUSS']);

/** The basic room types: the team room, the user's own rooms and the system rooms. */
export const BASIC_ROOM_TYPES: readonly RoomType[] = [
  'SERVICE_MEMBER',
  'PERSON',
  'ACCOUNT_PERSON',
  'SYSTEM',
  'LUMO_SYSTEM',
  'TIVRA_SYSTEM',
];

export const isBasicRoom = (room: Pick<ChatRoom, 'roomType'>) =>
  BASIC_ROOM_TYPES.includes(room.roomType);
export const isGroupRoom = (room: Pick<ChatRoom, 'roomType'>) =>
  GROUP_ROOM_TYPES.has(room.roomType);
export const isServiceRoom = (room: Pick<ChatRoom, 'roomType'>) => room.roomType === 'SERVICES';

export type RoomBucket = 'none' | 'group' | 'robot' | 'done' | 'processing';

export interface RoomScope {
  tenantId?: string | null;
  serviceNumberId?: string | null;
}

/** Which list family a room counts in under the current tenant and service number. */
export function roomBucket(room: ChatRoom | null | undefined, scope: RoomScope): RoomBucket {
  if (!room || room.status === 'Delete') return 'none';
  if (room.tenantId && scope.tenantId && room.tenantId !== scope.tenantId) return 'none';
  if (
    room.serviceNumberId &&
    scope.serviceNumberId &&
    room.serviceNumberId !== scope.serviceNumberId
  )
    return 'none';
  if (isGroupRoom(room)) return 'group';
  if (!isServiceRoom(room)) return 'none';
  const session = room.sessionStatus;
  if (session === 'RobotActive') return 'robot';
  if (session && STOPPED_SESSIONS.has(session)) return 'done';
  if (session && ACTIVE_SESSIONS.has(session)) return 'processing';
  return 'none';
}

/** Whether a source type text names the customer's side ("Customer", "User", "Contact", ...). */
export const isCustomerSourceType = (sourceType: unknown): boolean =>
  typeof sourceType === 'string' && /customer|client|contact|user/i.test(sourceType);

/** The sender kind of a source type text. */
export function senderKindOf(sourceType: unknown): SenderKind {
  const text = typeof sourceType === 'string' ? sourceType.trim().toLowerCase() : '';
  if (isCustomerSourceType(text)) return 'customer';
  if (/secretary|agent|admin/.test(text)) return 'secretary';
  if (text.includes('system')) return 'system';
  if (/ai|robot/.test(text)) return 'ai';
  if (text === 'me' || text === 'self' || text.includes('owner')) return 'me';
  return 'customer';
}
