// What a click on a bubble opens: the image or video preview, or a file's preview beside its
// download.
import { toast } from 'sonner';
import { getDownloadAddress } from '@/api';
import { translate } from '@/i18n';
import type { ChatMessage } from '../chatTypes';
import { attachmentFileId } from '../messages/fileIds';
import { fetchableMediaUrl } from '../messages/safeLinks';
import { downloadQueue } from './downloadQueue';
import { detectPreviewType, type PreviewType } from './previewType';
import { isLongImageSize, openPreview, type PreviewItem } from './previewStore';

const nonBlank = (value: string | undefined) => (value?.trim() ? value.trim() : undefined);

/** The preview type a file opens in, or undefined when it is only downloaded. */
export function shownPreviewOf(message: ChatMessage): PreviewType | undefined {
  const attachment = message.attachment ?? {};
  return detectPreviewType(attachment.fileName, attachment.mimeType, attachment.fileUrl);
}

/** The file's download address: by file id first, else its direct URL. */
export async function fileAddressOf(message: ChatMessage): Promise<string | undefined> {
  const attachment = message.attachment ?? {};
  const fileId = attachmentFileId(attachment);
  if (fileId) {
    try {
      return await getDownloadAddress(fileId, false);
    } catch {
      // the direct URL below
    }
  }
  return nonBlank(attachment.fileUrl);
}

export function previewImage(message: ChatMessage, shownUrl?: string): void {
  const attachment = message.attachment ?? {};
  const fileId = attachmentFileId(attachment);
  // The message's own addresses first: the bubble's object URL is page-local, and a preview
  // opened on one never swaps in the full image. It serves only a file without id or address.
  const previewUrl =
    nonBlank(attachment.thumbnailUrl) ??
    nonBlank(attachment.fileUrl) ??
    (fileId ? undefined : nonBlank(shownUrl));
  if (!previewUrl && !fileId) {
    toast.error(translate('chat:media.invalidImageLink'));
    return;
  }
  openPreview({
    id: message.id,
    type: 'image',
    name: nonBlank(attachment.fileName),
    previewUrl,
    fullUrl: nonBlank(attachment.fileUrl),
    fileId,
    width: attachment.width,
    height: attachment.height,
    isLongImage: isLongImageSize(attachment.width, attachment.height),
  });
}

export async function previewVideo(message: ChatMessage): Promise<void> {
  // The platform's address of the file before a direct one elsewhere, which the preview links to.
  const url = fetchableMediaUrl(message.attachment?.fileUrl) ?? (await fileAddressOf(message));
  if (!url) {
    toast.error(translate('chat:media.invalidVideoLink'));
    return;
  }
  openPreview({
    id: message.id,
    type: 'video',
    name: translate('chat:media.videoPreviewName'),
    fullUrl: url,
  });
}

/** Opens a file's preview at the given address. */
export function previewFile(
  message: ChatMessage,
  type: PreviewType,
  address: string,
  extra: Partial<PreviewItem> = {},
): void {
  const attachment = message.attachment ?? {};
  openPreview({
    id: message.id,
    type,
    name: nonBlank(attachment.fileName),
    fullUrl: address,
    fileId: attachmentFileId(attachment),
    ...extra,
  });
}

/** A file whose download is already queued, running or done opens its preview at once. */
export async function previewKnownFile(message: ChatMessage, key: string): Promise<boolean> {
  const type = shownPreviewOf(message);
  const task = downloadQueue().task(key);
  if (!type || !task || task.status === 'failed' || task.status === 'cancelled') return false;
  const address = await fileAddressOf(message);
  if (address) previewFile(message, type, address, { downloadKey: key });
  return true;
}
