// What a forwarded message sends: text as text, media with their file references and URLs,
// cards with their content. Other kinds are not forwarded.
import type { SendInput } from '../chatMappers';
import type { ChatMessage, MessageAttachment } from '../chatTypes';
import { attachmentFileId } from '../messages/fileIds';

const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value.trim() : undefined;
const numberOf = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

// Page-local addresses mean nothing to the receiver.
export const sharedUrl = (value: unknown) => {
  const url = nonBlank(value);
  return url && !/^(blob|data|file):/i.test(url) ? url : undefined;
};

/** The attachment without its absent fields. */
export function compact(attachment: MessageAttachment): MessageAttachment {
  return Object.fromEntries(
    Object.entries(attachment).filter(([, value]) => value !== undefined),
  ) as MessageAttachment;
}

/** The image fields of a message: its attachment, else its forward metadata or structured content. */
function imageAttachment(message: ChatMessage): MessageAttachment | null {
  const own = message.attachment ?? {};
  const content = message.structuredContent ?? {};
  const meta = (content.forwardMeta ?? content.forward ?? {}) as Record<string, unknown>;
  const pick = (key: keyof MessageAttachment) => own[key] ?? meta[key] ?? content[key];
  const attachment = compact({
    fileId: attachmentFileId(own) ?? nonBlank(meta.fileId) ?? nonBlank(content.fileId),
    fileKey: nonBlank(pick('fileKey')),
    bucketName: nonBlank(pick('bucketName')),
    fileUrl: sharedUrl(pick('fileUrl')),
    thumbnailUrl: sharedUrl(pick('thumbnailUrl')),
    fileName: nonBlank(pick('fileName')),
    fileSize: numberOf(pick('fileSize')),
    width: numberOf(pick('width')),
    height: numberOf(pick('height')),
    mimeType: nonBlank(pick('mimeType')),
  });
  return attachment.fileId || attachment.fileUrl ? attachment : null;
}

/** Video, voice and file keep their file references but still need their URL. */
function fileAttachment(message: ChatMessage): MessageAttachment | null {
  const own = message.attachment ?? {};
  const fileUrl = sharedUrl(own.fileUrl);
  if (!fileUrl) return null;
  return compact({
    fileId: attachmentFileId(own),
    fileKey: nonBlank(own.fileKey),
    bucketName: nonBlank(own.bucketName),
    fileUrl,
    thumbnailUrl: sharedUrl(own.thumbnailUrl),
    duration: numberOf(own.duration),
    fileName: nonBlank(own.fileName),
    fileSize: numberOf(own.fileSize),
    mimeType: nonBlank(own.mimeType),
  });
}

/** The input that forwards `message` into `roomId`, or null when it cannot be forwarded. */
export function forwardInputOf(message: ChatMessage, roomId: string): SendInput | null {
  switch (message.type) {
    case 'text':
    case 'at': {
      const text = message.text.trim();
      return text ? { roomId, type: 'text', text } : null;
    }
    case 'image': {
      const attachment = imageAttachment(message);
      return attachment ? { roomId, type: 'image', text: '', attachment } : null;
    }
    case 'video':
    case 'voice':
    case 'file': {
      const attachment = fileAttachment(message);
      return attachment ? { roomId, type: message.type, text: '', attachment } : null;
    }
    case 'template': {
      const template = message.template;
      if (!template) return null;
      return {
        roomId,
        type: 'template',
        text: template.title,
        template: {
          title: template.title,
          subtitle: template.subtitle,
          description: template.description,
          imageUrl: template.imageUrl,
          orientation: template.orientation,
          actions: template.actions,
        },
      };
    }
    default:
      return null;
  }
}
