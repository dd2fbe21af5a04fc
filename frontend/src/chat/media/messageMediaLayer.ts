// The media layer behind the bubbles: URLs through the media cache, downloads through the queue,
// the saved file's folder through the system opener. What it does not serve falls through to the
// layer installed before it.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { isDesktopShell, openExternal } from '@/shell';
import type { ChatMessage } from '../chatTypes';
import { attachmentFileId } from '../messages/fileIds';
import type { DownloadState, MediaVariant, MessageMedia } from '../messages/mediaSeam';
import {
  downloadKeyOf,
  downloadQueue,
  enqueueDownload,
  getRecordedDownload,
  type DownloadKind,
  type DownloadTaskView,
} from './downloadQueue';
import { detectPreviewType } from './previewType';
import { openPreview } from './previewStore';
import { resolveMediaUrl, type MediaSource } from './resolveMedia';
import {
  fileAddressOf,
  previewFile,
  previewImage,
  previewKnownFile,
  previewVideo,
  shownPreviewOf,
} from './openFromBubble';
import { INVALID_FILE_LINK, downloadAttachment, folderOf } from './saveAttachment';

const log = createLogger('MessageMedia');

const nonBlank = (value: string | undefined) => (value?.trim() ? value.trim() : undefined);

/** Where a bubble's URL comes from, for the kinds the cache serves. */
export function mediaSourceOf(
  message: ChatMessage,
  variant: MediaVariant,
): MediaSource | undefined {
  const attachment = message.attachment ?? {};
  const fileId = attachmentFileId(attachment);
  if (message.type === 'image' && (variant === 'thumbnail' || variant === 'original')) {
    const thumbnail = variant === 'thumbnail';
    return {
      primaryUrl:
        nonBlank(attachment.localPreviewUrl) ??
        (thumbnail ? nonBlank(attachment.thumbnailUrl) : undefined) ??
        nonBlank(attachment.fileUrl),
      fallbackUrl: nonBlank(attachment.fileUrl) ?? nonBlank(attachment.thumbnailUrl),
      fileId,
      mediaType: 'image',
      preferThumbnail: thumbnail,
    };
  }
  if (message.type === 'video' && variant === 'thumbnail') {
    return {
      primaryUrl: nonBlank(attachment.localPreviewUrl) ?? nonBlank(attachment.thumbnailUrl),
      fileId,
      mediaType: 'video',
      preferThumbnail: true,
    };
  }
  if (message.type === 'file' && variant === 'original') {
    const type = detectPreviewType(attachment.fileName, attachment.mimeType, attachment.fileUrl);
    return {
      primaryUrl: nonBlank(attachment.fileUrl),
      fileId,
      mediaType: type ?? 'file',
      preferThumbnail: false,
    };
  }
  return undefined;
}

function downloadKindOf(message: ChatMessage): DownloadKind {
  return message.type === 'image' ? 'image' : message.type === 'video' ? 'video' : 'file';
}

export function downloadKeyOfMessage(message: ChatMessage): string {
  const attachment = message.attachment ?? {};
  return downloadKeyOf(downloadKindOf(message), {
    fileId: attachmentFileId(attachment),
    messageId: message.id,
    directUrl: attachment.fileUrl,
    fileName: attachment.fileName,
  });
}

function fileNameOf(message: ChatMessage): string {
  const name = nonBlank(message.attachment?.fileName);
  if (name) return name;
  return message.type === 'video' ? '视频文件' : message.text.trim() || message.id;
}

function stateOf(task: DownloadTaskView | undefined): DownloadState {
  switch (task?.status) {
    case 'queued':
      return { status: 'waiting' };
    case 'downloading':
      return task.progress.percent === undefined
        ? { status: 'downloading' }
        : { status: 'downloading', percent: task.progress.percent };
    case 'downloaded':
      return { status: 'downloaded' };
    case 'failed':
      return { status: 'failed' };
    default:
      return { status: 'idle' };
  }
}

/** Opens the folder of a saved file; a path that cannot be opened loses its record. */
export async function openSavedLocation(key: string, savedPath: string): Promise<void> {
  try {
    if (isDesktopShell()) await openExternal(folderOf(savedPath), 'downloadLocation');
    else window.open(savedPath, '_blank', 'noopener,noreferrer');
  } catch (error) {
    log.warn('download location not opened', String(error));
    downloadQueue().forget(key);
    toast.error(translate('chat:media.openLocationFailed'));
  }
}

/** The result toast of a finished download, with "open location" when the path is known. */
export function toastSaved(key: string, savedPath: string | undefined, count = 1): void {
  if (!savedPath) {
    toast.success(translate('chat:media.started', { count }));
    return;
  }
  toast.success(translate('chat:media.savedTo', { path: savedPath }), {
    action: {
      label: translate('chat:media.openLocation'),
      onClick: () => void openSavedLocation(key, savedPath),
    },
  });
}

/** Enqueues a message's attachment download; answers false when the queue refused it. */
export function downloadMessageAttachment(message: ChatMessage): boolean {
  const attachment = message.attachment ?? {};
  const key = downloadKeyOfMessage(message);
  const fileId = attachmentFileId(attachment);
  const fileName = fileNameOf(message);
  const answer = enqueueDownload(
    {
      key,
      fileId,
      fileName,
      fileSizeBytes: attachment.fileSize,
      download: async () => {
        // Files the page can show open their preview while they are saved.
        const type = message.type === 'file' ? shownPreviewOf(message) : undefined;
        if (type) {
          const address = await fileAddressOf(message);
          if (!address) throw new Error(INVALID_FILE_LINK);
          previewFile(message, type, address, {
            downloadKey: key,
            download: () => downloadMessageAttachment(message),
          });
        }
        return downloadAttachment({ fileId, directUrl: attachment.fileUrl, fileName });
      },
      open: (task) => toastSaved(key, task.savedPath),
    },
    { messageKeyed: !fileId },
  );
  if (answer === 'rejected') {
    toast.error(translate('chat:media.tooManyDownloads'));
    return false;
  }
  const task = downloadQueue().task(key);
  if (task?.status === 'failed' || task?.status === 'cancelled')
    toast.error(task.error ?? translate('chat:media.downloadFailed'));
  return true;
}

/** The media layer over a previous one (sticker images, voice playback, uploads stay there). */
export function createMessageMediaLayer(previous: MessageMedia): MessageMedia {
  const queue = downloadQueue();
  return {
    ...previous,
    resolveUrl: async (message, variant) => {
      const source = mediaSourceOf(message, variant);
      if (!source) return previous.resolveUrl(message, variant);
      return (await resolveMediaUrl(source)).url;
    },
    downloadState: (message) => {
      const key = downloadKeyOfMessage(message);
      const task = queue.task(key) ?? getRecordedDownload(key);
      return stateOf(task);
    },
    download: (message) => {
      const key = downloadKeyOfMessage(message);
      void previewKnownFile(message, key).then((shown) => {
        if (!shown) downloadMessageAttachment(message);
      });
    },
    preview: (message, url) => {
      if (message.type === 'image') previewImage(message, url);
      else if (message.type === 'video') void previewVideo(message);
      else if (message.type === 'file') {
        const key = downloadKeyOfMessage(message);
        void previewKnownFile(message, key).then((shown) => {
          if (!shown) downloadMessageAttachment(message);
        });
      } else if (url)
        openPreview({
          id: message.id,
          type: 'image',
          name: translate('chat:media.imagePreviewName'),
          previewUrl: url,
        });
      else previous.preview(message, url);
    },
    cancelDownload: (message) => queue.cancel(downloadKeyOfMessage(message)),
    openDownloadLocation: (message) => {
      const key = downloadKeyOfMessage(message);
      const savedPath = (queue.task(key) ?? getRecordedDownload(key))?.savedPath;
      if (savedPath) void openSavedLocation(key, savedPath);
      else toast.error(translate('chat:media.openLocationFailed'));
    },
    subscribe: (listener) => {
      const dropQueue = queue.subscribe(listener);
      const dropPrevious = previous.subscribe(listener);
      return () => {
        dropQueue();
        dropPrevious();
      };
    },
  };
}
