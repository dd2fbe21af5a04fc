// Room notices: a group dissolved (a system line, the room marked deleted) and customer rooms
// merged into another (the snapshots of every room involved fetched again).
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import type { ChatMessage } from '../chatTypes';
import { parseObject } from '../messageContent';
import { announce, roomIdOf, type DeliveryContext, type Raw } from './deliveryBase';
import { deliverAndStore } from './messageEnvelopes';

export async function onDismiss(ctx: DeliveryContext, content: Raw): Promise<void> {
  const roomId = roomIdOf(content);
  if (!roomId) return;
  const now = ctx.now();
  const message: ChatMessage = {
    id: `room-dismiss-${roomId}-${now}`,
    roomId,
    sender: 'system',
    senderName: '系統',
    type: 'event',
    text: '群組已解散',
    event: { eventName: 'RoomDismiss', text: '群組已解散' },
    createdAt: now,
    status: 'sent',
  };
  await deliverAndStore(ctx, message);
  await ctx.repo.local.markRoomDeleted(roomId);
  await announce(ctx, [roomId]);
}

export async function onMerge(ctx: DeliveryContext, content: Raw): Promise<void> {
  const affected = parseObject(content.affectedIds) ?? {};
  const sources = Array.isArray(affected.sourceRoomIds)
    ? affected.sourceRoomIds.filter((id): id is string => typeof id === 'string')
    : [];
  const map = parseObject(affected.sourceToTargetRoomIds) ?? {};
  const ids = new Set<string>([
    ...sources,
    ...Object.values(map).filter((id): id is string => typeof id === 'string'),
  ]);
  for (const source of sources) {
    const snapshot = await ctx.repo.fetchRoomSnapshot(source);
    if (snapshot?.mergeTargetRoomId) ids.add(snapshot.mergeTargetRoomId);
  }
  for (const id of ids) if (!sources.includes(id)) await ctx.repo.fetchRoomSnapshot(id);
  await announce(ctx, [...ids]);
  sendDataSyncComplete();
}
