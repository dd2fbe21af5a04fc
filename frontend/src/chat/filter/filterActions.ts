// What the filter panel does with its items: forward the selected ones, download the selected
// files one after another, open a link, open a file or photo, and show an item's message in the chat.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { setHighlightedMessage } from '../stores/windowStore';
import { loadMessagesAroundSequence } from '../list/messageLoaders';
import { useRoomMessagesStore } from '../stores/roomMessagesStore';
import { enqueueDownload, waitForDownload } from '../media/downloadQueue';
import { downloadKeyOfMessage, toastSaved } from '../media/messageMediaLayer';
import { downloadAttachment } from '../media/saveAttachment';
import { messageMedia } from '../messages/mediaSeam';
import { openForwardDialogForAttachments } from '../actions/forwardDialogStore';
import { hasSource, messageOfItem, normalizeLink, type FilterItem } from './filterItems';

const log = createLogger('RoomFilter');
const text = (key: string, options?: Record<string, unknown>) =>
  translate(`chat:media.filter.${key}`, options);

/** Downloads the selected files in turn; answers how many ended downloaded. */
export async function downloadSelected(items: readonly FilterItem[]): Promise<number> {
  let count = 0;
  let last: { key: string; savedPath?: string } | undefined;
  for (const item of items) {
    const message = messageOfItem(item);
    const key = downloadKeyOfMessage(message);
    const fileName = item.fileName ?? item.title ?? item.id;
    const answer = enqueueDownload(
      {
        key,
        fileId: item.fileId,
        fileName,
        fileSizeBytes: item.fileSize,
        download: () =>
          downloadAttachment({ fileId: item.fileId, directUrl: item.fileUrl, fileName }),
      },
      { messageKeyed: !item.fileId },
    );
    if (answer === 'rejected') {
      log.info('batch download item refused by the queue', { key });
      continue;
    }
    const task = await waitForDownload(key);
    if (task?.status !== 'downloaded') continue;
    count += 1;
    last = { key, savedPath: task.savedPath };
  }
  if (count === 0 || !last) toast.error(text('nothingToDownload'));
  else if (count === 1 && last.savedPath) toastSaved(last.key, last.savedPath);
  else toast.success(translate('chat:media.started', { count }));
  return count;
}

export function openLink(url: string | undefined): void {
  const target = normalizeLink(url ?? '');
  if (!target) {
    toast.error(text('invalidLink'));
    return;
  }
  window.open(target, '_blank', 'noopener,noreferrer');
}

/** Opens the forward dialog for the selected items that have a source. */
export function forwardSelected(items: readonly FilterItem[]): void {
  const forwardable = items.filter(hasSource);
  if (!forwardable.length) {
    toast.error(text('nothingToForward'));
    return;
  }
  openForwardDialogForAttachments(forwardable);
}

/** A photo or video opens its preview; a file its preview or download, as its bubble does. */
export function openItem(item: FilterItem): void {
  const media = messageMedia();
  const message = messageOfItem(item);
  try {
    if (item.kind === 'photo') {
      if (!item.fileId && !item.fileUrl && !item.thumbnailUrl) {
        toast.error(text('invalidPhoto'));
        return;
      }
      media.preview(message);
    } else if (item.kind === 'video') media.preview(message);
    else media.download(message);
  } catch (error) {
    log.warn('item not opened', String(error));
    toast.error(text('openFailed'));
  }
}

/** Loads the messages around the item's message in its window and highlights it. */
export async function viewInChat(roomId: string, item: FilterItem): Promise<boolean> {
  const messageId = item.messageId;
  const sequence = item.sequence;
  if (!messageId) {
    toast.error(text('messageNotFound'));
    return false;
  }
  try {
    if (typeof sequence === 'number')
      await loadMessagesAroundSequence(roomId, { sequence, messageId });
  } catch (error) {
    log.warn('messages around the item not loaded', String(error));
  }
  const loaded = (useRoomMessagesStore.getState().messagesByRoom[roomId] ?? []).some(
    (message) => message.id === messageId,
  );
  if (!loaded) {
    toast.error(text('messageNotFound'));
    return false;
  }
  setHighlightedMessage(roomId, messageId);
  return true;
}
