// Server records as chat records: room items as rooms, server messages as messages.
import { readRoomCall } from '@/calls/roomCall';
import {
  PERSONAL_ROOM_TYPES,
  SYSTEM_ROOM_TYPES,
  normalizeRoomStatus,
  normalizeRoomType,
  normalizeSessionStatus,
  senderKindOf,
  type ChatMessage,
  type ChatRoom,
  type LastSession,
  type MessageAttachment,
  type MessageType,
  type RoomMember,
  type ServiceRoomCheckData,
} from './chatTypes';
import {
  isRecord,
  nonBlank,
  parseObject,
  readStructuredContent,
  type ContentContext,
} from './messageContent';

type Raw = Record<string, unknown>;

export const PERSONAL_ROOM_NAME = '我的聊天室';
export const SYSTEM_ROOM_NAME = '系统聊天室';
export const TEAM_ROOM_NAME = '团队聊天室';
export const UNNAMED_ROOM = '未命名';

const num = (value: unknown): number | undefined => {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() && Number.isFinite(Number(value)))
    return Number(value);
  return undefined;
};
const bool = (value: unknown): boolean | undefined =>
  typeof value === 'boolean' ? value : undefined;
const isoOf = (value: unknown): string | undefined => {
  const ms = num(value);
  return ms === undefined ? undefined : new Date(ms).toISOString();
};

function compact<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

export interface RoomMappingContext {
  /** The service number the list was requested for. */
  serviceNumberId?: string | null;
  /** The avatar of the user's own room: the current employee's, else the account's. */
  personalAvatar?: string;
  systemAvatar?: string;
  teamAvatar?: string;
}

function membersOf(value: unknown): RoomMember[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter(isRecord).flatMap((raw): RoomMember[] => {
    const memberId = nonBlank(raw.memberId);
    if (!memberId) return [];
    const info = isRecord(raw.userInfo) ? raw.userInfo : null;
    return [
      compact({
        id: nonBlank(raw.id),
        memberId,
        type: nonBlank(raw.type),
        status: nonBlank(raw.status),
        privilege: nonBlank(raw.privilege),
        lastReadSequence: num(raw.lastReadSequence),
        lastReceivedSequence: num(raw.lastReceivedSequence),
        firstSequence: num(raw.firstSequence),
        userInfo: info
          ? compact({
              id: nonBlank(info.id),
              openId: nonBlank(info.openId),
              name: nonBlank(info.name),
              avatarId: nonBlank(info.avatarId),
            })
          : undefined,
      }),
    ];
  });
}

function lastSessionOf(value: unknown): LastSession | undefined {
  if (!isRecord(value)) return undefined;
  return compact({
    sessionId: nonBlank(value.id) ?? nonBlank(value.sessionId),
    customerId: nonBlank(value.customerId),
    agentId: nonBlank(value.agentId),
    startTime: num(value.startTime),
    serviceTime: num(value.serviceTime),
    status: nonBlank(value.status),
    channel: nonBlank(value.channel),
    appointChannel: nonBlank(value.appointChannel),
  });
}

export function serviceRoomCheckOf(value: unknown): ServiceRoomCheckData | undefined {
  if (!isRecord(value)) return undefined;
  return compact({
    useConsultAI: bool(value.useConsultAI),
    useAssistAI: bool(value.useAssistAI),
    channelActiveArray: Array.isArray(value.channelActiveArray)
      ? value.channelActiveArray
          .filter(isRecord)
          .map((entry) =>
            compact({ channel: nonBlank(entry.channel), isAvailable: bool(entry.isAvailable) }),
          )
      : undefined,
    lastSession: lastSessionOf(value.lastSession),
  });
}

const LAST_MESSAGE_KEYS = [
  'type',
  'content',
  'sourceType',
  'sendTime',
  'senderId',
  'senderName',
] as const;

/** A server room item (list item or "RoomItem" data) as a room; null without an id. */
export function roomFromServer(item: unknown, ctx: RoomMappingContext = {}): ChatRoom | null {
  if (!isRecord(item)) return null;
  const id = nonBlank(item.id);
  if (!id) return null;
  const roomType = normalizeRoomType(item.type);
  const contact = isRecord(item.contactInfo) ? item.contactInfo : {};
  const alias = Array.isArray(contact.alias)
    ? nonBlank(contact.alias.find((a) => nonBlank(a)))
    : nonBlank(contact.alias);
  const contactName = nonBlank(contact.name);
  const personal = PERSONAL_ROOM_TYPES.has(roomType);
  const system = SYSTEM_ROOM_TYPES.has(roomType);
  const team = roomType === 'SERVICE_MEMBER';
  let name: string;
  if (roomType === 'SERVICES') name = alias ?? contactName ?? nonBlank(item.name) ?? UNNAMED_ROOM;
  else if (personal) name = PERSONAL_ROOM_NAME;
  else if (system) name = SYSTEM_ROOM_NAME;
  else if (team) name = TEAM_ROOM_NAME;
  else name = nonBlank(item.name) ?? contactName ?? UNNAMED_ROOM;
  let avatar: string | undefined;
  if (roomType === 'SERVICES') avatar = nonBlank(contact.avatarId);
  else if (personal) avatar = ctx.personalAvatar;
  else if (system) avatar = ctx.systemAvatar;
  else if (team) avatar = ctx.teamAvatar ?? nonBlank(item.avatarId);
  else avatar = nonBlank(item.avatarId) ?? nonBlank(item.homePagePicId);
  const check = serviceRoomCheckOf(item.serviceRoomCheckData);
  const last = isRecord(item.lastMessage) ? item.lastMessage : null;
  let lastMessage: string | undefined;
  if (last) {
    const encoded: Raw = {};
    for (const key of LAST_MESSAGE_KEYS)
      if (last[key] !== undefined && last[key] !== null) encoded[key] = last[key];
    encoded.tag = last.tag ?? '';
    lastMessage = JSON.stringify(encoded);
  }
  const unread = Math.max(0, num(item.unreadCount) ?? 0);
  const customerId = nonBlank(contact.id) ?? check?.lastSession?.customerId;
  // an explicit null says the room has no call; a record without its id says nothing
  const call = item.call === null ? null : (readRoomCall(item.call) ?? undefined);
  return compact<ChatRoom>({
    id,
    name,
    roomType,
    bffType: nonBlank(item.type),
    status: normalizeRoomStatus(item.status),
    sessionStatus: normalizeSessionStatus(item.sessionStatus),
    sessionId: nonBlank(item.sessionId) ?? check?.lastSession?.sessionId,
    tenantId: nonBlank(item.tenantId),
    serviceNumberId: nonBlank(item.serviceNumberId) ?? ctx.serviceNumberId ?? undefined,
    customerId,
    contactId: customerId,
    ownerId: nonBlank(item.ownerId),
    contactType: nonBlank(contact.contactType),
    customerStatus: nonBlank(contact.status),
    avatar,
    avatarText: personal ? '我' : system ? '系' : team ? '团' : Array.from(name)[0],
    avatarBg: personal || system ? '#5DADE2' : team ? '#256D67' : undefined,
    lastMessage,
    time: isoOf(last?.sendTime) ?? isoOf(item.updateTime),
    updateTime: isoOf(item.updateTime),
    lastSequence: num(item.lastSequence),
    messageSource: last ? senderKindOf(last.sourceType) : undefined,
    unreadCount: unread,
    isRead: unread <= 0,
    isPinned: bool(item.isTop),
    isMuted: bool(item.isMute),
    memberCount: num(item.memberCount),
    agentId: nonBlank(item.agentId) ?? check?.lastSession?.agentId,
    isTransfer: bool(item.isTransfer),
    transferReason: nonBlank(item.transferReason),
    mergeTargetRoomId: nonBlank(item.mergeTargetRoomId)?.trim(),
    businessId: nonBlank(item.businessId),
    secretaryName: contactName,
    serviceRoomCheckData: check,
    members: membersOf(item.members),
    call,
  });
}

const TYPE_NAMES: Record<string, MessageType> = {
  at: 'at',
  image: 'image',
  video: 'video',
  voice: 'voice',
  audio: 'voice',
  file: 'file',
  sticker: 'sticker',
  json: 'json',
  template: 'template',
  system: 'system',
  event: 'system',
  location: 'location',
};

function locationOf(content: Raw | null): Raw | undefined {
  if (!content) return undefined;
  return compact({
    title: nonBlank(content.title) ?? nonBlank(content.name),
    address: nonBlank(content.address),
    latitude: num(content.latitude),
    longitude: num(content.longitude),
    mapPreviewUrl: nonBlank(content.mapPreviewUrl),
  });
}

function retypedFile(content: Raw): MessageType | null {
  const url = nonBlank(content.url) ?? nonBlank(content.fileUrl);
  const thumb = nonBlank(content.thumbnailUrl);
  if (!url && !thumb) return null;
  const mime = (nonBlank(content.mimeType) ?? nonBlank(content.type) ?? '').toLowerCase();
  if ((url ?? '').toLowerCase().includes('.gif') || mime.startsWith('image/')) return 'image';
  if (mime.startsWith('video/')) return 'video';
  const hasSize = content.width !== undefined || content.height !== undefined;
  if (mime.startsWith('audio/') || (content.duration !== undefined && !hasSize)) return 'voice';
  if (hasSize || thumb) return 'image';
  return 'file';
}

function attachmentOf(type: MessageType, content: Raw | null): MessageAttachment | undefined {
  if (!content || !['image', 'video', 'voice', 'file', 'sticker'].includes(type)) return undefined;
  return compact({
    fileId: nonBlank(content.fileId) ?? (type === 'sticker' ? undefined : nonBlank(content.id)),
    fileKey: nonBlank(content.fileKey),
    bucketName: nonBlank(content.bucketName),
    fileName: nonBlank(content.name) ?? nonBlank(content.fileName),
    fileSize: num(content.size) ?? num(content.fileSize),
    fileUrl: nonBlank(content.url) ?? nonBlank(content.fileUrl),
    thumbnailUrl: nonBlank(content.thumbnailUrl),
    thumbnailSize: num(content.thumbnailSize),
    thumbnailWidth: num(content.thumbnailWidth),
    thumbnailHeight: num(content.thumbnailHeight),
    width: num(content.width),
    height: num(content.height),
    duration: num(content.duration),
    mimeType: nonBlank(content.mimeType),
    stickerId:
      type === 'sticker' ? (nonBlank(content.id) ?? nonBlank(content.stickerId)) : undefined,
    packageId: nonBlank(content.packageId),
  });
}

/** The "ServiceIdentity" entry of a tag: who a secretary sent as. */
function senderIdentityOf(tag: unknown): Raw | undefined {
  const parsed = parseObject(tag);
  if (!parsed) return undefined;
  if (parsed.type === 'ServiceIdentity') return parsed;
  const identity = parseObject(parsed.ServiceIdentity) ?? parseObject(parsed.serviceIdentity);
  return identity ?? undefined;
}

function overlayProcessCard(content: Raw, card: Raw): Raw {
  const inner = parseObject(content.text) ?? {};
  const overlay: Raw = {
    ...inner,
    ...(parseObject(card.contentData) ?? {}),
    ...(parseObject(card.actionData) ?? {}),
  };
  const status = nonBlank(card.bizStatus) ?? nonBlank(card.status);
  if (status) overlay.status = status;
  if (nonBlank(card.displayStatus)) overlay.displayStatus = card.displayStatus;
  if (nonBlank(card.id)) overlay.processCardId = card.id;
  const actionTime = card.actionTime ?? card.updateTime;
  if (actionTime !== undefined && actionTime !== null) overlay.actionTime = actionTime;
  return { ...content, text: JSON.stringify(overlay) };
}

/** Mentions of an "at" content (`{text: JSON array of segments}`) and the text they rebuild. */
export function mentionsOf(
  content: Raw | null,
): { text: string; mentions: ChatMessage['mentions'] } | null {
  if (!content) return null;
  let segments: unknown;
  try {
    segments = typeof content.text === 'string' ? JSON.parse(content.text) : content.text;
  } catch {
    return null;
  }
  if (!Array.isArray(segments)) return null;
  const mentions: NonNullable<ChatMessage['mentions']> = [];
  let text = '';
  for (const segment of segments.filter(isRecord)) {
    const body = parseObject(segment.content) ?? {};
    const ids = Array.isArray(segment.userIds)
      ? segment.userIds.filter((id): id is string => typeof id === 'string')
      : [];
    if (segment.objectType === 'All') {
      mentions.push({ target: { kind: 'all', displayName: 'All' }, tokenText: '@All' });
      text += '@All';
    } else {
      for (const memberId of ids) {
        mentions.push({ target: { kind: 'member', memberId }, tokenText: `@${memberId}` });
        text += `@${memberId}`;
      }
    }
    text += typeof body.text === 'string' ? body.text : '';
  }
  return { text, mentions };
}

export interface MessageMappingContext extends ContentContext {
  now?: number;
}

/** A server message as a chat message; null without `id` or `roomId`. */
export function messageFromServer(
  raw: unknown,
  ctx: MessageMappingContext = {},
): ChatMessage | null {
  if (!isRecord(raw)) return null;
  const id = nonBlank(raw.id);
  const roomId = nonBlank(raw.roomId);
  if (!id || !roomId) return null;
  let content: unknown = raw.content;
  const object = parseObject(content);
  if (
    object &&
    typeof object.type === 'string' &&
    object.type.toLowerCase() === 'process' &&
    isRecord(raw.processCard)
  ) {
    content = overlayProcessCard(object, raw.processCard);
  }
  const contentObject = parseObject(content);
  const senderName = nonBlank(raw.senderName);
  const senderId = nonBlank(raw.senderId);
  const sourceType = nonBlank(raw.sourceType);
  const rawType = typeof raw.type === 'string' ? raw.type.toLowerCase() : '';
  const readCtx = { ...ctx, senderName, senderId, sourceType };
  let read = readStructuredContent(content, readCtx);
  // An event whose content names none is named by the message's own status.
  const ownStatus = nonBlank(raw.status);
  if (rawType === 'event' && read?.kind !== 'event' && ownStatus)
    read = readStructuredContent({ ...(contentObject ?? {}), eventName: ownStatus }, readCtx);
  let type: MessageType = TYPE_NAMES[rawType] ?? 'text';
  if (type === 'text' && contentObject) type = retypedFile(contentObject) ?? 'text';
  const located = type === 'location';
  if (read?.kind === 'template' && !located) type = 'template';
  if (read?.kind === 'event') type = 'event';
  if (read?.kind === 'text' && read.quickReply) type = 'text';
  let text: string;
  if (read?.kind === 'event') text = read.text;
  else text = read?.text || (typeof content === 'string' ? content : '');
  let mentions: ChatMessage['mentions'];
  if (type === 'at') {
    const rebuilt = mentionsOf(contentObject);
    if (rebuilt) {
      text = rebuilt.text;
      mentions = rebuilt.mentions;
    }
  }
  const tag = parseObject(raw.tag);
  const metadata = parseObject(raw.metadata) ?? parseObject(contentObject?.metadata);
  const sequence = num(raw.sequence);
  return compact<ChatMessage>({
    id,
    roomId,
    tenantId: nonBlank(raw.tenantId),
    sequence,
    readSequence: sequence,
    sender: senderKindOf(sourceType),
    sourceType,
    senderId,
    senderName,
    type,
    text,
    createdAt: num(raw.sendTime) ?? ctx.now ?? Date.now(),
    status: 'sent',
    channel: nonBlank(raw.channel) ?? nonBlank(metadata?.channel),
    appointChannel: nonBlank(raw.appointChannel),
    flag: raw.flag ?? undefined,
    attachment: attachmentOf(type, contentObject),
    template: located ? undefined : read?.template,
    location: located ? locationOf(contentObject) : undefined,
    event: read?.event,
    replyToId: nonBlank(raw.nearMessageId) ?? nonBlank(tag?.replyToId),
    structuredContent: contentObject ?? undefined,
    senderIdentityContent: senderIdentityOf(raw.tag),
    mentions,
  });
}

export interface SendInput {
  id?: string;
  roomId: string;
  type: MessageType;
  text?: string;
  attachment?: MessageAttachment;
  template?: unknown;
  templateContent?: unknown;
  replyToId?: string;
  mention?: unknown;
  mentions?: ChatMessage['mentions'];
  tag?: unknown;
  appointChannel?: string;
}

const SERVER_TYPES: Partial<Record<MessageType, string>> = {
  at: 'At',
  image: 'Image',
  video: 'Video',
  voice: 'Voice',
  file: 'File',
  sticker: 'Sticker',
  template: 'Template',
  json: 'Json',
  system: 'Event',
};

export const serverTypeOf = (type: MessageType) => SERVER_TYPES[type] ?? 'Text';

interface AtSegment {
  objectType: 'User' | 'All';
  userIds: string[];
  content: { text: string };
}

/** The text cut at each mention token: each mention carries the text up to the next one. */
export function atSegments(
  text: string,
  mentions: NonNullable<ChatMessage['mentions']>,
): AtSegment[] {
  const segmentOf = (mention: (typeof mentions)[number], body: string): AtSegment =>
    mention.target.kind === 'all'
      ? { objectType: 'All', userIds: [], content: { text: body } }
      : { objectType: 'User', userIds: [mention.target.memberId], content: { text: body } };
  const found: Array<{ at: number; mention: (typeof mentions)[number] }> = [];
  let from = 0;
  for (const mention of mentions) {
    const at = text.indexOf(mention.tokenText, from);
    if (at >= 0) {
      found.push({ at, mention });
      from = at + mention.tokenText.length;
    }
  }
  if (found.length === 0) {
    return mentions.map((mention, index) => {
      if (index < mentions.length - 1) return segmentOf(mention, '');
      const body = text.startsWith(mention.tokenText) ? text.slice(mention.tokenText.length) : text;
      return segmentOf(mention, body);
    });
  }
  const segments: AtSegment[] = [];
  const head = text.slice(0, found[0]!.at);
  if (head) segments.push({ objectType: 'User', userIds: [], content: { text: head } });
  found.forEach(({ at, mention }, index) => {
    const end = found[index + 1]?.at ?? text.length;
    segments.push(segmentOf(mention, text.slice(at + mention.tokenText.length, end)));
  });
  return segments;
}

/** The server content of a message to send. */
export function sendContentOf(input: SendInput): Record<string, unknown> {
  const text = input.text ?? '';
  switch (input.type) {
    case 'at':
      return { text: JSON.stringify(atSegments(text, input.mentions ?? [])) };
    case 'sticker':
      return compact({
        id: input.attachment?.stickerId ?? input.attachment?.fileId,
        packageId: input.attachment?.packageId,
      });
    case 'image':
    case 'video':
    case 'voice':
    case 'file': {
      const a = input.attachment ?? {};
      return compact({
        type: input.type === 'file' ? undefined : input.type,
        fileId: a.fileId,
        fileKey: a.fileKey,
        bucketName: a.bucketName,
        size: a.fileSize,
        name: a.fileName,
        url: a.fileUrl,
        width: a.width,
        height: a.height,
        duration: a.duration,
        thumbnailSize: a.thumbnailSize,
        thumbnailWidth: a.thumbnailWidth,
        thumbnailHeight: a.thumbnailHeight,
        thumbnailUrl: a.thumbnailUrl,
      });
    }
    case 'template':
    case 'json': {
      const given = input.templateContent ?? input.template;
      return isRecord(given) ? given : { title: text || '模板消息' };
    }
    default:
      return { text };
  }
}
