// Copy, reply, recall and deleting a failed message.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { previewOf } from '../local/roomStatements';
import { chatRepository } from '../chatRepository';
import { updateRoom } from '../roomList/roomUpdates';
import type { ChatMessage } from '../chatTypes';
import { setReplyTarget } from '../composer/composerStore';
import { RECALLED_TEXT } from '../messageStore';
import { dropRoomMessage, putRoomMessage, roomMessagesOf } from '../stores/roomMessagesStore';
import { showLatestRemainingMessage } from '../sending/roomAfterRemoval';
import { removeUploadTask, uploadKeyOfMessage } from '../uploads/uploadTasks';

const log = createLogger('MessageActions');

export async function copyMessageText(
  message: ChatMessage,
  clipboard: Pick<Clipboard, 'writeText'> | undefined = navigator.clipboard,
): Promise<boolean> {
  try {
    if (!clipboard || typeof clipboard.writeText !== 'function') throw new Error('no clipboard');
    await clipboard.writeText(message.text);
    toast.success(translate('chat:actions.copied'));
    return true;
  } catch (error) {
    log.info('copy refused', String(error));
    toast.error(translate('chat:actions.copyFailed'));
    return false;
  }
}

function composerField(): HTMLTextAreaElement | null {
  return document.querySelector<HTMLTextAreaElement>('[data-testid="composer"] textarea');
}

/** Sets the reply target and focuses the field; a read-only composer takes no reply. */
export function replyToMessage(message: ChatMessage): boolean {
  const field = composerField();
  if (field?.readOnly) return false;
  setReplyTarget(message.roomId, message);
  field?.focus();
  return true;
}

export async function recallChatMessage(message: ChatMessage): Promise<boolean> {
  try {
    await chatRepository().recallMessage(message.roomId, message.id);
  } catch (error) {
    log.warn('recall failed', { id: message.id, error: String(error) });
    toast.error(translate('chat:actions.recallFailed'));
    return false;
  }
  const recalled: ChatMessage = { ...message, type: 'recall', text: RECALLED_TEXT };
  delete recalled.attachment;
  delete recalled.template;
  delete recalled.structuredContent;
  putRoomMessage(recalled);
  // the room's preview follows when it was the last message, as the database's does
  const messages = roomMessagesOf(message.roomId);
  if (messages[messages.length - 1]?.id === message.id)
    updateRoom(message.roomId, { lastMessage: previewOf(recalled) });
  toast.success(translate('chat:actions.recalled'));
  return true;
}

const LOCAL_PREFIXES = ['local-', 'uploading-'];
const isLocalMessage = (message: ChatMessage) =>
  LOCAL_PREFIXES.some((prefix) => message.id.startsWith(prefix));

export type ConfirmDelete = (texts: {
  title: string;
  body: string;
  cancel: string;
  confirm: string;
}) => Promise<boolean>;

/** Deletes a failed message: a local one is dropped, a stored one is hidden after confirmation. */
export async function deleteFailedMessage(
  message: ChatMessage,
  confirm: ConfirmDelete,
): Promise<boolean> {
  if (isLocalMessage(message)) {
    const uploadKey = uploadKeyOfMessage(message);
    if (uploadKey) removeUploadTask(uploadKey);
    dropRoomMessage(message.roomId, message.id);
    showLatestRemainingMessage(message.roomId);
    return true;
  }
  const agreed = await confirm({
    title: translate('chat:actions.deleteTitle'),
    body: translate('chat:actions.deleteConfirm'),
    cancel: translate('chat:actions.cancel'),
    confirm: translate('chat:actions.delete'),
  });
  if (!agreed) return false;
  try {
    await chatRepository().deleteMessageLocally(message.roomId, message.id);
  } catch (error) {
    log.warn('delete failed', { id: message.id, error: String(error) });
    toast.error(translate('chat:actions.deleteFailed'));
    return false;
  }
  dropRoomMessage(message.roomId, message.id);
  showLatestRemainingMessage(message.roomId);
  toast.success(translate('chat:actions.deleted'));
  return true;
}
