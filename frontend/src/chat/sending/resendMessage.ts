// Resending a failed bubble: the message rebuilt into a send input and sent again under its id.
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import type { SendInput } from '../chatMappers';
import { chatRepository } from '../chatRepository';
import type { ChatMessage, MessageAttachment } from '../chatTypes';
import { dropRoomMessage } from '../stores/roomMessagesStore';
import { errorMessageOf } from './sendErrors';
import { lateAnswerOf, sendMessage, settleWithDeliveredCopy } from './sendMessage';
import { retryUploadTask, uploadKeyOfMessage } from '../uploads/uploadTasks';

const log = createLogger('ChatSend');

const notResendable = () => translate('chat:composer.resend.notResendable');
export const resendFailedText = () => translate('chat:composer.resend.failed');

const usableUrl = (url: string | undefined) =>
  url && url.trim() && !/^(blob|data):/i.test(url.trim()) ? url : undefined;

function mediaAttachment(attachment: MessageAttachment | undefined): MessageAttachment | null {
  if (!attachment) return null;
  const copy: MessageAttachment = { ...attachment };
  for (const key of ['fileUrl', 'thumbnailUrl', 'localPreviewUrl'] as const) {
    const kept = usableUrl(copy[key]);
    if (kept) copy[key] = kept;
    else delete copy[key];
  }
  return copy.fileId?.trim() || copy.fileUrl ? copy : null;
}

/** The send input that sends `message` again, or null when its content cannot be sent again. */
export function resendInputOf(message: ChatMessage): SendInput | null {
  const base = { id: message.id, roomId: message.roomId, replyToId: message.replyToId };
  switch (message.type) {
    case 'text':
    case 'at': {
      const text = message.text.trim();
      if (!text) return null;
      if (message.type === 'text' || !message.mentions?.length)
        return { ...base, type: 'text', text };
      return message.mentions.length === 1
        ? { ...base, type: 'at', text, mention: message.mentions[0], mentions: message.mentions }
        : { ...base, type: 'at', text, mentions: message.mentions };
    }
    case 'image':
    case 'video':
    case 'voice':
    case 'file': {
      const attachment = mediaAttachment(message.attachment);
      return attachment ? { ...base, type: message.type, text: '', attachment } : null;
    }
    case 'template':
    case 'json':
      return message.template || message.structuredContent
        ? {
            ...base,
            type: message.type,
            text: message.text,
            template: message.template,
            templateContent: message.structuredContent,
            appointChannel: message.appointChannel,
          }
        : null;
    default:
      return null;
  }
}

const resending = new Set<string>();

const dropStoredCopy = (message: ChatMessage) =>
  chatRepository()
    .deleteMessageLocally(message.roomId, message.id)
    .catch((error: unknown) =>
      log.warn('failed copy not deleted', { id: message.id, error: errorMessageOf(error, '') }),
    );

/**
 * Sends a failed message again under its id. Answers the message that came back, or null when a
 * resend of it is already running; throws the text to show when it cannot be sent again or fails.
 */
export async function resendMessage(message: ChatMessage): Promise<ChatMessage | null> {
  const uploadKey = uploadKeyOfMessage(message);
  if (uploadKey) {
    retryUploadTask(uploadKey);
    return null;
  }
  if (resending.has(message.id)) return null;
  const input = resendInputOf(message);
  if (!input) throw new Error(notResendable());
  resending.add(message.id);
  try {
    // the server may hold it already: the first send's answer is still on its way, or its echo
    // came after the bubble failed
    const answered = (await lateAnswerOf(message.id)) ?? settleWithDeliveredCopy(message);
    if (answered) {
      if (answered.id !== message.id) await dropStoredCopy(message);
      return answered;
    }
    await dropStoredCopy(message);
    dropRoomMessage(message.roomId, message.id);
    const sent = await sendMessage(input);
    if (!sent || sent.status === 'failed') throw new Error(resendFailedText());
    return sent;
  } catch (error) {
    throw new Error(errorMessageOf(error, resendFailedText()));
  } finally {
    resending.delete(message.id);
  }
}
