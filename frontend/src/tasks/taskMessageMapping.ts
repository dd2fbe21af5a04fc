// A task room's messages as the task screens show them: from the chat's messages, from the rows
// of the local task messages, and the list preview of each kind.
import type { ChatMessage } from '@/chat/chatTypes';
import { readableText } from './businessMapping';
import type { TaskMessage } from './taskTypes';

const PLACEHOLDERS: Record<string, string> = {
  image: '[圖片]',
  video: '[影片]',
  voice: '[語音]',
  file: '[附件]',
};

/** The list preview of a message: its text, or the placeholder of its kind. */
export function previewOf(
  type: string | undefined,
  text: string,
  attachment?: Record<string, unknown>,
): string {
  const kind = (type ?? 'text').toLowerCase();
  if (kind === 'file') {
    const name = typeof attachment?.fileName === 'string' ? attachment.fileName : '';
    return name ? `[附件] ${name}` : '[附件]';
  }
  return PLACEHOLDERS[kind] ?? text;
}

export function taskMessageOf(message: ChatMessage, ownIds: Set<string>): TaskMessage {
  const time = new Date(message.createdAt).toISOString();
  const isSelf =
    message.sender === 'me' || (message.senderId ? ownIds.has(message.senderId) : false);
  return {
    id: message.id,
    content: message.structuredContent ? JSON.stringify(message.structuredContent) : message.text,
    text: message.type === 'text' || message.type === 'at' ? message.text : '',
    createdAt: time,
    time,
    senderId: message.senderId,
    senderName: message.senderName,
    senderAvatar: message.senderAvatar,
    isSelf,
    type: message.type,
    attachment: message.attachment as Record<string, unknown> | undefined,
  };
}

export function messageFromRow(row: Record<string, unknown>): TaskMessage {
  const created = typeof row.created_at === 'number' ? row.created_at : Number(row.created_at) || 0;
  const time = new Date(created).toISOString();
  const content = typeof row.content === 'string' ? row.content : '';
  const type = typeof row.message_type === 'string' ? row.message_type : 'text';
  let attachment: Record<string, unknown> | undefined;
  if (typeof row.attachment_json === 'string' && row.attachment_json) {
    try {
      attachment = JSON.parse(row.attachment_json) as Record<string, unknown>;
    } catch {
      attachment = undefined;
    }
  }
  return {
    id: String(row.id ?? ''),
    content,
    text: type === 'text' ? readableText(content) : '',
    createdAt: time,
    time,
    senderId: typeof row.sender_id === 'string' ? row.sender_id : undefined,
    senderName: typeof row.sender_name === 'string' ? row.sender_name : undefined,
    senderAvatar: typeof row.sender_avatar === 'string' ? row.sender_avatar : undefined,
    isSelf: row.is_self === 1 || row.is_self === true,
    type,
    attachment,
  };
}
