// Attachment downloads, generated files saved under Downloads and media files read for upload.
import {
  callCommand,
  getShellInvoke,
  invokePluginRequired,
  invokeRequired,
  isDesktopShell,
  ShellUnavailableError,
  type CommandArgs,
} from './invoker';
import type { MediaFileReadResult } from './shellTypes';

export const DESKTOP_DOWNLOAD_UNAVAILABLE = '桌面下載能力不可用';
export const DOWNLOAD_PATH_UNAVAILABLE = '下載路徑不可用';

function browserDownload(url: string, fileName: string | undefined): void {
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.rel = 'noopener';
  if (fileName) anchor.download = fileName;
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
}

function nonBlankText(value: unknown): string | null {
  return typeof value === 'string' && value.trim() ? value : null;
}

/**
 * Downloads an attachment: into the Downloads folder inside the shell (answers the saved path, or
 * null when the shell gives none), through the browser outside it (answers null).
 */
export async function downloadAttachmentFile(url: string, fileName?: string): Promise<string | null> {
  if (!isDesktopShell()) {
    browserDownload(url, fileName);
    return null;
  }
  const invoke = await getShellInvoke();
  if (!invoke) throw new Error(DESKTOP_DOWNLOAD_UNAVAILABLE);
  const args: CommandArgs<'download_attachment_file'> = { url };
  if (fileName !== undefined) args.fileName = fileName;
  return nonBlankText(await callCommand(invoke, 'download_attachment_file', args));
}

export interface GeneratedFile {
  contentBase64: string;
  fileName: string;
  subDirectory?: string;
}

/** Saves a generated file under Downloads; outside the shell callers download through the page. */
export async function saveGeneratedFileToDownloads(file: GeneratedFile): Promise<string> {
  if (!isDesktopShell()) throw new ShellUnavailableError('save_generated_file_to_downloads');
  const invoke = await getShellInvoke();
  if (!invoke) throw new Error(DESKTOP_DOWNLOAD_UNAVAILABLE);
  const path = nonBlankText(
    await callCommand(invoke, 'save_generated_file_to_downloads', {
      contentBase64: file.contentBase64,
      fileName: file.fileName,
      subDirectory: file.subDirectory,
    }),
  );
  if (!path) throw new Error(DOWNLOAD_PATH_UNAVAILABLE);
  return path;
}

export async function readMediaFileForUpload(path: string): Promise<MediaFileReadResult> {
  if (!isDesktopShell()) return { status: 'unsupported' };
  const file = await invokeRequired('read_media_file_for_upload', { path });
  return { status: 'ok', file };
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  filters?: Array<{ name: string; extensions: string[] }>;
}

/** The system file dialog ("plugin:dialog|open"): the chosen path, or null when cancelled or outside the shell. */
export async function openFileDialog(options: OpenDialogOptions = {}): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const answer = await invokePluginRequired<string | string[] | null>('plugin:dialog|open', { options: { ...options, multiple: false } });
  if (Array.isArray(answer)) return answer[0] ?? null;
  return answer ?? null;
}

/** The system file dialog with multiple selection: the chosen paths, or null when cancelled or outside the shell. */
export async function openFileDialogPaths(options: Omit<OpenDialogOptions, 'multiple'> = {}): Promise<string[] | null> {
  if (!isDesktopShell()) return null;
  const answer = await invokePluginRequired<string | string[] | null>('plugin:dialog|open', { options: { ...options, multiple: true } });
  if (answer === null || answer === undefined) return null;
  const paths = (Array.isArray(answer) ? answer : [answer]).filter((path): path is string => typeof path === 'string' && path !== '');
  return paths.length ? paths : null;
}
