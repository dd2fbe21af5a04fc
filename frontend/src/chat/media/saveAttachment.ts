// Saving one attachment: inside the shell through its download command (into Downloads), in a
// plain page as the page's own download. Error texts leave here with their URLs redacted.
import { downloadFile, downloadFromAddress, getDownloadAddress } from '@/api';
import { createLogger } from '@/lib/logger';
import { downloadAttachmentFile, isDesktopShell } from '@/shell';

const log = createLogger('AttachmentDownload');

export const INVALID_FILE_LINK = '文件链接无效';

export interface SaveAttachmentRequest {
  fileId?: string;
  directUrl?: string;
  fileName: string;
}

export interface SaveAttachmentDeps {
  isShell: () => boolean;
  shellDownload: (url: string, fileName: string) => Promise<string | null>;
  pageDownload: (blob: Blob, fileName: string) => void;
}

/** Every http(s) URL in a text cut to its scheme and host. */
export function redactUrls(text: string): string {
  return text.replace(/(https?:\/\/[^\s/?#"'<>]+)[^\s"'<>]*/gi, '$1/[redacted]');
}

const ATTACHMENT_PATH = /\/base\/attachment\/v\d+\/file\/download/i;
const EXPIRED = ['鏈接已失效', '链接已失效', 'link expired', 'expired'];

/** A direct attachment URL the server called expired. */
export function isStaleDirectUrl(url: string, message: string): boolean {
  let path = '';
  try {
    path = new URL(url).pathname;
  } catch {
    return false;
  }
  const lower = message.toLowerCase();
  return ATTACHMENT_PATH.test(path) && EXPIRED.some((word) => lower.includes(word.toLowerCase()));
}

function pageDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = fileName;
  anchor.rel = 'noopener';
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

const DEFAULT_DEPS: SaveAttachmentDeps = {
  isShell: isDesktopShell,
  shellDownload: downloadAttachmentFile,
  pageDownload,
};

const nonBlank = (value: string | undefined) => (value?.trim() ? value.trim() : undefined);

async function save(
  request: SaveAttachmentRequest,
  deps: SaveAttachmentDeps,
): Promise<{ savedPath?: string }> {
  const fileId = nonBlank(request.fileId);
  const directUrl = nonBlank(request.directUrl);
  if (deps.isShell()) {
    const target = fileId ? await getDownloadAddress(fileId, false) : directUrl;
    if (!target) throw new Error(INVALID_FILE_LINK);
    const savedPath = await deps.shellDownload(target, request.fileName);
    return savedPath ? { savedPath } : {};
  }
  if (fileId) {
    deps.pageDownload(await downloadFile(fileId, false), request.fileName);
    return {};
  }
  if (!directUrl) throw new Error(INVALID_FILE_LINK);
  try {
    deps.pageDownload(await downloadFromAddress(directUrl), request.fileName);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    if (isStaleDirectUrl(directUrl, message))
      log.warn('stale direct attachment URL', redactUrls(directUrl));
    throw error;
  }
  return {};
}

/** Saves an attachment; answers the saved path when the shell reports one. */
export async function downloadAttachment(
  request: SaveAttachmentRequest,
  deps: SaveAttachmentDeps = DEFAULT_DEPS,
): Promise<{ savedPath?: string }> {
  try {
    return await save(request, deps);
  } catch (error) {
    const message = redactUrls(error instanceof Error ? error.message : String(error));
    log.warn('attachment download failed', { fileId: request.fileId, error: message });
    const failure = new Error(message);
    if (error instanceof Error) failure.name = error.name;
    throw failure;
  }
}

/** The folder holding a saved file, as the system opener takes it. */
export function folderOf(path: string): string {
  const last = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (last < 0) return path;
  if (last === 0) return path[0]!;
  if (/^[A-Za-z]:$/.test(path.slice(0, last))) return path.slice(0, last + 1);
  return path.slice(0, last);
}
