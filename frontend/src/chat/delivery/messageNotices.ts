// Message notices other than a Create: a retracted message (a system line, the message recalled)
// and a member's read or received sequence.
import { createLogger } from '@/lib/logger';
import { MESSAGE_NAME, type SocketEnvelope } from '@/realtime/socketEnvelope';
import { nonBlank, parseObject } from '../messageContent';
import { announce, numberOf, roomIdOf, type DeliveryContext, type Raw } from './deliveryBase';
import { deliverAndStore } from './messageEnvelopes';

const log = createLogger('ChatRepository');

export async function onRetract(
  ctx: DeliveryContext,
  envelope: SocketEnvelope,
  content: Raw,
): Promise<void> {
  const raw = parseObject(content.message) ?? content;
  const roomId = roomIdOf(raw, content);
  const targetId =
    nonBlank(raw.retractMessageId) ??
    nonBlank(raw.targetMessageId) ??
    nonBlank(raw.messageId) ??
    nonBlank(raw.id);
  if (!roomId || !targetId) {
    log.warn('retract without a room or message dropped');
    return;
  }
  if (envelope.name === MESSAGE_NAME) {
    const now = ctx.now();
    const who = nonBlank(raw.senderName);
    await deliverAndStore(ctx, {
      id: `retract-${targetId}-${now}`,
      roomId,
      sender: 'system',
      senderName: who,
      senderId: nonBlank(raw.senderId),
      type: 'event',
      text: '已收回訊息',
      event: { eventName: 'MessageRetract', text: '已收回訊息' },
      createdAt: numberOf(raw.sendTime) ?? now,
      status: 'sent',
    });
  }
  await ctx.repo.messages.recallMessage(roomId, targetId);
  await announce(ctx, [roomId]);
}

export async function onReadNotice(
  ctx: DeliveryContext,
  event: 'Read' | 'Received',
  content: Raw,
): Promise<void> {
  const roomId = roomIdOf(content);
  if (!roomId) return;
  const memberId = nonBlank(content.memberId) ?? nonBlank(content.senderId);
  const read = numberOf(content.lastReadSequence);
  const received = numberOf(content.lastReceivedSequence);
  if (memberId && read !== undefined)
    await ctx.repo.local.updateMemberSequence(roomId, memberId, 'read', read);
  if (memberId && received !== undefined)
    await ctx.repo.local.updateMemberSequence(roomId, memberId, 'received', received);
  if (event === 'Read') {
    await ctx.repo.messages.markRoomMessagesRead(roomId);
    await ctx.repo.local.markRoomAsRead(roomId);
  } else {
    await ctx.repo.messages.markRoomMessagesReceived(roomId);
  }
  await announce(ctx, [roomId]);
}
