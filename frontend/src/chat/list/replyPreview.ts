// The preview of the replied message shown above a reply.
import type { ChatMessage } from '../chatTypes';

export type ReplyPreview =
  | { loaded: false }
  | {
      loaded: true;
      sender: string;
      kind: 'text' | 'image' | 'sticker' | 'video' | 'voice' | 'file' | 'card' | 'location';
      text: string;
      thumbnailUrl?: string;
      duration?: number;
      fileSize?: number;
    };

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

export function replyPreviewOf(target: ChatMessage | undefined): ReplyPreview {
  if (!target) return { loaded: false };
  const sender = target.senderName ?? '';
  const attachment = target.attachment;
  switch (target.type) {
    case 'image':
    case 'sticker':
      return {
        loaded: true,
        sender,
        kind: target.type,
        text: '',
        thumbnailUrl: attachment?.thumbnailUrl ?? attachment?.fileUrl,
      };
    case 'video':
    case 'voice':
      return {
        loaded: true,
        sender,
        kind: target.type,
        text: '',
        thumbnailUrl: target.type === 'video' ? attachment?.thumbnailUrl : undefined,
        duration: attachment?.duration,
      };
    case 'file':
      return {
        loaded: true,
        sender,
        kind: 'file',
        text: attachment?.fileName ?? target.text,
        fileSize: attachment?.fileSize,
      };
    case 'template':
      return { loaded: true, sender, kind: 'card', text: target.template?.title ?? target.text };
    case 'location': {
      const location = target.location ?? {};
      return {
        loaded: true,
        sender,
        kind: 'location',
        text: textOf(location.title) || textOf(location.address),
      };
    }
    default:
      return { loaded: true, sender, kind: 'text', text: target.text };
  }
}
