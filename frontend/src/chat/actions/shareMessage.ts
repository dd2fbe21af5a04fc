// Sharing a message: the page's share sheet with the media's name and URL, then with the file
// itself, then with the message's text; then the shell's share command, then the clipboard. A
// cancelled or refused sheet counts as not shared and the next way is tried.
import { downloadFile } from '@/api';
import { isDesktopShell, shareTextInShell } from '@/shell';
import type { ChatMessage } from '../chatTypes';
import { attachmentFileId } from '../messages/fileIds';
import { getCachedMediaBlob } from '../media/mediaCache';

export const SHAREABLE: ReadonlySet<string> = new Set([
  'text',
  'at',
  'file',
  'image',
  'video',
  'voice',
  'location',
  'sticker',
]);

export type ShareOutcome = 'shared' | 'copied' | 'notShareable' | 'unsupported';

export interface ShareDeps {
  share?: (data: ShareData) => Promise<void>;
  canShare?: (data: ShareData) => boolean;
  isShell: () => boolean;
  shellShare: (title: string, text: string) => Promise<void>;
  writeClipboard?: (text: string) => Promise<void>;
  fileOf: (message: ChatMessage) => Promise<Blob | undefined>;
}

const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value.trim() : undefined;

const FALLBACK_TEXTS: Record<string, string> = {
  file: '附件消息',
  image: '圖片消息',
  video: '影片消息',
  voice: '語音消息',
  template: '模板消息',
};

export function shareTextOf(message: ChatMessage): string {
  if (message.type === 'location') {
    const place = nonBlank(message.location?.title) ?? nonBlank(message.location?.address) ?? '';
    return `[位置] ${place}`;
  }
  const attachment = message.attachment ?? {};
  return (
    nonBlank(message.text) ??
    nonBlank(attachment.fileName) ??
    nonBlank(attachment.fileUrl) ??
    FALLBACK_TEXTS[message.type] ??
    '消息'
  );
}

export function shareFileNameOf(message: ChatMessage): string {
  switch (message.type) {
    case 'image':
      return `image-${message.id}.jpg`;
    case 'video':
      return `video-${message.id}.mp4`;
    case 'voice':
      return `voice-${message.id}.m4a`;
    default:
      return nonBlank(message.attachment?.fileName) ?? `file-${message.id}`;
  }
}

const MEDIA = new Set(['image', 'video', 'voice', 'file', 'sticker']);

/** The cancel or refusal of the share sheet; anything else is a failure. */
const declined = (error: unknown) =>
  error instanceof Error && (error.name === 'AbortError' || error.name === 'NotAllowedError');

async function trySheet(deps: ShareDeps, data: ShareData): Promise<boolean> {
  if (!deps.share) return false;
  if (deps.canShare && !deps.canShare(data)) return false;
  try {
    await deps.share(data);
    return true;
  } catch (error) {
    if (declined(error)) return false;
    throw error;
  }
}

/** The full file: the media cache's full variant, else the file download, else the URL. */
export async function shareFileOf(message: ChatMessage): Promise<Blob | undefined> {
  const attachment = message.attachment ?? {};
  const fileId = attachmentFileId(attachment);
  if (fileId) {
    const cached = await getCachedMediaBlob(fileId, 'full');
    if (cached) return cached;
    try {
      return await downloadFile(fileId, false);
    } catch {
      // the URL below
    }
  }
  const url = nonBlank(attachment.fileUrl);
  if (!url || !/^https?:/i.test(url)) return undefined;
  const response = await fetch(url);
  if (!response.ok) throw new Error(`下载分享文件失败：${response.status}`);
  const blob = await response.blob();
  if (blob.size === 0) throw new Error('下载分享文件失败：空内容');
  return blob;
}

export const DEFAULT_SHARE_DEPS = (): ShareDeps => ({
  share: typeof navigator.share === 'function' ? (data) => navigator.share(data) : undefined,
  canShare:
    typeof navigator.canShare === 'function' ? (data) => navigator.canShare(data) : undefined,
  isShell: isDesktopShell,
  shellShare: shareTextInShell,
  writeClipboard:
    navigator.clipboard && typeof navigator.clipboard.writeText === 'function'
      ? (text) => navigator.clipboard.writeText(text)
      : undefined,
  fileOf: shareFileOf,
});

export async function shareChatMessage(
  message: ChatMessage,
  title: string,
  deps: ShareDeps = DEFAULT_SHARE_DEPS(),
): Promise<ShareOutcome> {
  if (!SHAREABLE.has(message.type)) return 'notShareable';
  const text = shareTextOf(message);
  if (MEDIA.has(message.type)) {
    const name = shareFileNameOf(message);
    const url = nonBlank(message.attachment?.fileUrl);
    if (url && /^https?:/i.test(url) && (await trySheet(deps, { title: name, url })))
      return 'shared';
    if (deps.share) {
      const blob = await deps.fileOf(message).catch(() => undefined);
      if (blob && typeof File === 'function') {
        const file = new File([blob], name, { type: blob.type });
        if (await trySheet(deps, { title: name, files: [file] })) return 'shared';
      }
    }
  }
  if (await trySheet(deps, { title, text })) return 'shared';
  if (deps.isShell()) {
    await deps.shellShare(title, text);
    return 'copied';
  }
  if (deps.writeClipboard) {
    await deps.writeClipboard(text);
    return 'copied';
  }
  return 'unsupported';
}
