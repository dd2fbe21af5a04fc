// Where a selected search result leads: a message (or file) to its room at that message, a task
// to the tasks route, a memo to the memos route, a customer to the customer's chat room (its
// avatar with the profile panel). The chat
// screens register the handler that opens a room at a message once the messages view shows;
// without it the messages view opens the room.
import { buildViewPath } from '@/host/views';
import type { SearchResultItem } from './searchStore';

export interface MessageTarget {
  roomId: string;
  messageId?: string;
  sequence?: number;
  keyword: string;
}

type Navigate = (to: string, options?: { state?: unknown }) => void;

export type MessageOpener = (target: MessageTarget) => void | Promise<void>;

let messageOpener: MessageOpener | null = null;
export type CustomerOpener = (input: {
  customerId: string;
  chatRoomId?: string;
  showInMessages(roomId: string): void;
}) => Promise<boolean>;

let customerOpener: CustomerOpener | null = null;

export function registerSearchMessageOpener(open: MessageOpener | null): void {
  messageOpener = open;
}

/** The customer feature's opening of a customer's chat room (false when there is none). */
export function registerCustomerOpener(open: CustomerOpener | null): void {
  customerOpener = open;
}

const text = (value: unknown) => (typeof value === 'string' && value ? value : undefined);

/**
 * A customer row's avatar: the customer's chat room with the profile panel; without a room, the
 * customer's profile in the customers view.
 */
export async function openSearchCustomerProfile(
  item: SearchResultItem,
  navigate: Navigate,
): Promise<void> {
  const show = (roomId: string) =>
    navigate(buildViewPath('messages', { chatRoomId: roomId, expandPanel: true }));
  const chatRoomId = text(item.metadata.chatRoomId);
  if (customerOpener) {
    if (await customerOpener({ customerId: item.id, chatRoomId, showInMessages: show })) return;
  } else if (chatRoomId) {
    show(chatRoomId);
    return;
  }
  navigate(buildViewPath('customers', { customerId: item.id }));
}

export async function openSearchResult(
  item: SearchResultItem,
  keyword: string,
  navigate: Navigate,
): Promise<'opened' | 'missing-room'> {
  const meta = item.metadata;
  switch (item.type) {
    case 'task':
      navigate(buildViewPath('tasks', { taskId: item.id }));
      return 'opened';
    case 'todo':
      navigate(buildViewPath('todos'), { state: { todoId: item.id } });
      return 'opened';
    case 'customer': {
      const show = (roomId: string) => navigate(buildViewPath('messages', { chatRoomId: roomId }));
      const chatRoomId = text(meta.chatRoomId);
      if (customerOpener) {
        const opened = await customerOpener({
          customerId: item.id,
          chatRoomId,
          showInMessages: show,
        });
        return opened ? 'opened' : 'missing-room';
      }
      if (!chatRoomId) return 'missing-room';
      show(chatRoomId);
      return 'opened';
    }
    default: {
      const roomId = text(meta.roomId) ?? item.id;
      const target: MessageTarget = {
        roomId,
        messageId: text(meta.messageId),
        sequence: typeof meta.sequence === 'number' ? meta.sequence : undefined,
        keyword,
      };
      navigate(buildViewPath('messages', { chatRoomId: roomId }));
      if (messageOpener) await messageOpener(target);
      return 'opened';
    }
  }
}
