// The host methods that read or act on chat rooms: users and avatars of a room, its status,
// opening rooms and sending into the active one.
import type { ChatRoom, RoomMember } from '@/chat/chatTypes';
import { failure, invalidParams, needsRoom, ok, type PexoResult } from '../pexoResult';
import { convertPexoMessage } from './messageConversion';
import type { PexoRoomAccess } from './roomAccess';
import { isContactLike } from './roomOpener';

export interface RoomMethodContext {
  access: PexoRoomAccess;
  inRoom(): boolean;
  emit(event: string, data: unknown): void;
  onOpenRoom?(roomId: string): void;
  onOpenUserRoom?(
    openId: string,
  ): ChatRoom | null | undefined | Promise<ChatRoom | null | undefined>;
  onSendMessage?(message: { content: unknown; type: unknown }): void | Promise<void>;
}

export const ROOM_METHODS: ReadonlySet<string> = new Set([
  'getUser',
  'getAvatar',
  'getRoomStatus',
  'openRoom',
  'openChat',
  'openUserRoom',
  'openUserChat',
  'openContactChat',
  'openBossContactChat',
  'sendMessage',
]);

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');
const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value : undefined;

const roomMatches = (room: ChatRoom, id: string) => room.customerId === id || room.id === id;

function memberMatches(member: RoomMember, id: string): boolean {
  return [member.userInfo?.openId, member.userInfo?.id, member.memberId, member.id].includes(id);
}

function findMember(rooms: readonly ChatRoom[], id: string, withAvatar: boolean) {
  for (const room of rooms) {
    const member = (room.members ?? []).find(
      (entry) => memberMatches(entry, id) && (!withAvatar || !!nonBlank(entry.userInfo?.avatarId)),
    );
    if (member) return member;
  }
  return undefined;
}

function avatarOf(access: PexoRoomAccess, id: string): PexoResult {
  if (!id) return failure('Pexo.NotExistUser');
  const rooms = access.rooms();
  const room = rooms.find((entry) => roomMatches(entry, id) && !!nonBlank(entry.avatar));
  if (room) return ok({ image: room.avatar });
  const member = findMember(rooms, id, true);
  return member ? ok({ image: member.userInfo?.avatarId }) : failure('Pexo.NotExistUser');
}

function userOf(access: PexoRoomAccess, id: string): PexoResult {
  if (!id) return failure('Pexo.NotExistUser');
  const rooms = access.rooms();
  const room = rooms.find((entry) => roomMatches(entry, id));
  if (room) {
    return ok({
      openId: room.customerId ?? room.id,
      nickName: room.name ?? '',
      alias: room.name ?? '',
      userType: room.roomType === 'SERVICE_MEMBER' ? 'employee' : 'contact',
      image: room.avatar,
    });
  }
  const member = findMember(rooms, id, false);
  if (!member) return failure('Pexo.NotExistUser');
  const openId = nonBlank(member.userInfo?.openId) ?? id;
  const name =
    nonBlank(member.userInfo?.name) ?? nonBlank(member.userInfo?.openId) ?? member.memberId;
  return ok({
    openId,
    nickName: name,
    alias: name,
    userType: isContactLike(member) ? 'contact' : 'employee',
    image: member.userInfo?.avatarId,
  });
}

function roomStatusOf(ctx: RoomMethodContext, roomId: string): PexoResult {
  if (!ctx.inRoom()) return needsRoom('getRoomStatus');
  const room = roomId
    ? ctx.access.rooms().find((entry) => entry.id === roomId)
    : ctx.access.activeRoom();
  if (!room || (room.roomType !== 'SERVICE_MEMBER' && room.roomType !== 'SERVICES'))
    return failure('Pexo.NotSupport');
  const session = room.serviceRoomCheckData?.lastSession;
  const channel = nonBlank(session?.channel) ?? nonBlank(session?.appointChannel);
  return ok({
    status: room.sessionStatus ?? room.status,
    channel,
    ...(channel ? { channelList: [channel] } : {}),
  });
}

async function openRoomById(ctx: RoomMethodContext, roomId: string): Promise<PexoResult> {
  if (!roomId.trim()) return invalidParams('roomId is required');
  let room = ctx.access.rooms().find((entry) => entry.id === roomId) ?? null;
  if (!room) {
    try {
      room = await ctx.access.fetchRoom(roomId);
    } catch (error) {
      return failure(
        'Pexo.RequestFailed',
        error instanceof Error && error.message ? error.message : 'failed to fetch room',
      );
    }
  }
  if (!room) return failure('Pexo.NotExistUser', undefined, false);
  return openFound(ctx, room);
}

async function openFound(ctx: RoomMethodContext, room: ChatRoom): Promise<PexoResult> {
  try {
    await ctx.access.openRoom(room.id);
  } catch (error) {
    return failure(
      'Pexo.RequestFailed',
      error instanceof Error && error.message ? error.message : 'failed to open room',
    );
  }
  ctx.onOpenRoom?.(room.id);
  return ok(true, { roomId: room.id });
}

async function openUserRoom(ctx: RoomMethodContext, openId: string): Promise<PexoResult> {
  if (!openId.trim()) return invalidParams('openId is required');
  const room =
    ctx.access.rooms().find((entry) => roomMatches(entry, openId)) ??
    (await ctx.onOpenUserRoom?.(openId)) ??
    null;
  if (!room) return failure('Pexo.NotExistUser', undefined, false);
  return openFound(ctx, room);
}

async function openContactRoom(
  ctx: RoomMethodContext,
  openId: string,
  serviceNumberId: string,
): Promise<PexoResult> {
  const id = openId.trim() ? openId : serviceNumberId;
  if (!id.trim()) return invalidParams('openId is required');
  const room = ctx.access
    .rooms()
    .find((entry) => entry.customerId === id || entry.contactId === id || entry.id === id);
  if (!room) return failure('Pexo.NotExistUser', undefined, false);
  return openFound(ctx, room);
}

async function sendToActiveRoom(
  ctx: RoomMethodContext,
  record: Record<string, unknown>,
  params: unknown,
): Promise<PexoResult> {
  if (!ctx.inRoom()) return needsRoom('sendMessage');
  const room = ctx.access.activeRoom();
  if (!room) return failure('Pexo.NotSupport');
  const content = record.msg ?? record.content ?? params;
  const converted = convertPexoMessage(content, record.type);
  if ('error' in converted) return invalidParams(converted.error);
  if (ctx.onSendMessage) {
    await ctx.onSendMessage({ content, type: record.type ?? 'Text' });
    return ok(true);
  }
  const sent = await ctx.access.send({ ...converted.input, roomId: room.id });
  // a failed send is not reported as sent
  if (!sent || sent.status === 'failed') return failure('Pexo.RequestFailed', 'send failed');
  return ok(true);
}

/** Serves a room method; undefined for a method that is not one. */
export async function serveRoomMethod(
  method: string,
  record: Record<string, unknown>,
  params: unknown,
  callbackId: string,
  ctx: RoomMethodContext,
): Promise<PexoResult | undefined> {
  const textParams = textOf(params);
  switch (method) {
    case 'getUser':
    case 'getAvatar': {
      const openId = textOf(record.openId) || textParams;
      const result =
        method === 'getUser' ? userOf(ctx.access, openId) : avatarOf(ctx.access, openId);
      ctx.emit(`${method}${openId}${textOf(record.scopeId)}`, result);
      return result;
    }
    case 'getRoomStatus': {
      const result = roomStatusOf(ctx, textOf(record.roomId));
      ctx.emit(`getRoomStatus${textOf(record.roomId)}`, result);
      return result;
    }
    case 'openRoom':
    case 'openChat': {
      const result = await openRoomById(ctx, textOf(record.roomId) || textParams);
      ctx.emit(`openRoom${callbackId}`, result);
      return result;
    }
    case 'openUserRoom':
    case 'openUserChat': {
      const result = await openUserRoom(ctx, textOf(record.openId) || textParams);
      ctx.emit(`openUserRoom${callbackId}`, result);
      return result;
    }
    case 'openContactChat':
      return openContactRoom(ctx, textOf(record.openId), textOf(record.serviceNumberId));
    case 'openBossContactChat':
      return openContactRoom(ctx, textOf(record.openId) || textParams, '');
    case 'sendMessage':
      return sendToActiveRoom(ctx, record, params);
    default:
      return undefined;
  }
}
