// Read receipts of the user's own messages: which room members count, and whether each one has
// received or read the message.
import type { ChatMessage, ChatRoom, RoomMember } from '../chatTypes';
import { isCustomerRoomOf } from './displayModel';

export type ReceiptMark = 'read' | 'received' | 'unread';

export type Receipt =
  | { kind: 'none' }
  | { kind: 'counts'; read: number; received: number; total: number }
  | { kind: 'dots'; dots: ReceiptMark[] };

export const RECEIPT_DOT_LIMIT = 5;

const typeIs = (member: RoomMember, type: string) => member.type?.toLowerCase() === type;
const isAssistant = (member: RoomMember) =>
  typeIs(member, 'assistant') || /^Ass?st_/.test(member.memberId);
const isDisabled = (member: RoomMember) => /^disabled?$/i.test(member.status ?? '');

function countedMembers(room: ChatRoom): RoomMember[] {
  const members = room.members ?? [];
  if (isCustomerRoomOf(room)) {
    const roomMember = members.find((m) => typeIs(m, 'room'));
    return roomMember ? [roomMember] : members.filter((m) => typeIs(m, 'user'));
  }
  if (room.roomType === 'LINE_GROUP') return members.filter((m) => typeIs(m, 'room')).slice(0, 1);
  return members.filter((m) => !isAssistant(m));
}

/** The receipt of an own message; nothing without a sequence or without counting members. */
export function receiptOf(
  message: ChatMessage,
  room: ChatRoom,
  ownIds: ReadonlySet<string>,
): Receipt {
  const sequence = message.sequence;
  if (typeof sequence !== 'number' || !Number.isFinite(sequence)) return { kind: 'none' };
  const marks = countedMembers(room)
    .filter((m) => !isDisabled(m) && !ownIds.has(m.memberId))
    .filter((m) => !(m.userInfo?.id && ownIds.has(m.userInfo.id)))
    .filter((m) => m.firstSequence === undefined || m.firstSequence < sequence)
    .map((m): ReceiptMark => {
      if ((m.lastReadSequence ?? -Infinity) >= sequence) return 'read';
      if ((m.lastReceivedSequence ?? -Infinity) >= sequence) return 'received';
      return 'unread';
    });
  if (marks.length === 0) return { kind: 'none' };
  const read = marks.filter((mark) => mark === 'read').length;
  const received = marks.filter((mark) => mark === 'received').length;
  if (marks.length > RECEIPT_DOT_LIMIT)
    return { kind: 'counts', read, received, total: marks.length };
  const order: Record<ReceiptMark, number> = { received: 0, read: 1, unread: 2 };
  return { kind: 'dots', dots: [...marks].sort((a, b) => order[a] - order[b]) };
}
