import { ServerError, statusFailureText } from '../errors';
import { parseJsonTolerant } from '../jsonTolerant';
import { checkAfterUnauthorized, fetchWithCommonHeaders, waitForSessionGuard } from './guardedFetch';

export const FILE_DOWNLOAD_PATH = '/base/attachment/v1/file/download';
export const DOWNLOAD_REDIRECT_PATH = '/base/attachment/v1/file/download/redirect/url';

const PATH_WORDS = new Set(['base', 'attachment', 'download', 'file', 'original', 'redirect', 'thumb', 'thumbnail', 'url', 'd', 't']);

/** A usable file id: not blank, not a path word, not a run of 64 or more hex digits. */
export function isUsableFileId(fileId: string | null | undefined): fileId is string {
  const id = (fileId ?? '').trim();
  if (!id || PATH_WORDS.has(id.toLowerCase())) return false;
  return !/^[0-9a-fA-F]{64,}$/.test(id);
}

function requireFileId(fileId: string | null | undefined): string {
  if (!isUsableFileId(fileId)) throw new ServerError('fileId 不可為空或無效');
  return fileId.trim();
}

async function failOnStatus(response: Response, prefix: string): Promise<void> {
  if (response.ok) return;
  await checkAfterUnauthorized(response);
  throw new ServerError(statusFailureText(prefix, response.status, response.statusText, await response.text()), { status: response.status });
}

async function nonEmptyBytes(response: Response, emptyText: string): Promise<Blob> {
  const blob = await response.blob();
  if (blob.size === 0) throw new ServerError(emptyText);
  return blob;
}

export async function downloadFile(fileId: string, isDownloadThumbnail = true): Promise<Blob> {
  const id = requireFileId(fileId);
  await waitForSessionGuard();
  const response = await fetchWithCommonHeaders(FILE_DOWNLOAD_PATH, {
    method: 'POST',
    headers: { 'content-type': 'application/json;charset=utf-8' },
    body: JSON.stringify({ fileId: id, isDownloadThumbnail }),
  });
  await failOnStatus(response, '下載圖片失敗：');
  return nonEmptyBytes(response, '下載文件失敗：空內容');
}

const ADDRESS_KEYS = ['url', 'downloadUrl', 'redirectUrl', 'downloadRedirectUrl'];

function addressIn(value: unknown): string | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const record = value as Record<string, unknown>;
  return ADDRESS_KEYS.map((key) => record[key]).find((item): item is string => typeof item === 'string' && item.trim() !== '');
}

/** The address in a download-address answer. */
export function downloadAddressOf(text: string): string | undefined {
  let body: unknown = text;
  try {
    body = parseJsonTolerant(text);
  } catch {
    // not JSON: the text itself
  }
  if (typeof body === 'string') return body.trim() ? body.trim() : undefined;
  const direct = addressIn(body);
  if (direct) return direct;
  const data = (body as Record<string, unknown> | null)?.data;
  if (typeof data === 'string' && data.trim()) return data.trim();
  return addressIn(data);
}

export interface DownloadTarget {
  url: string;
  /** The file's SHA-256 (hexadecimal) when the answer carries one. */
  sha256?: string;
}

function digestOf(text: string): string | undefined {
  try {
    const body = parseJsonTolerant(text) as { sha256?: unknown; data?: { sha256?: unknown } } | null;
    const digest = body?.data?.sha256 ?? body?.sha256;
    return typeof digest === 'string' && /^[0-9a-fA-F]{64}$/.test(digest.trim()) ? digest.trim() : undefined;
  } catch {
    return undefined;
  }
}

/** The download address of a file, with its digest when the server gives one. */
export async function getDownloadTarget(fileId: string, downloadThumbnail = false): Promise<DownloadTarget> {
  const id = requireFileId(fileId);
  await waitForSessionGuard();
  const path = `${DOWNLOAD_REDIRECT_PATH}/${encodeURIComponent(id)}?downloadThumbnail=${downloadThumbnail ? 'true' : 'false'}`;
  const response = await fetchWithCommonHeaders(path, { method: 'GET' });
  await failOnStatus(response, '下載文件失敗：');
  const text = await response.text();
  const address = downloadAddressOf(text);
  if (!address) throw new ServerError('下載文件失敗：重定向地址為空');
  const sha256 = digestOf(text);
  return sha256 ? { url: address, sha256 } : { url: address };
}

export async function getDownloadAddress(fileId: string, downloadThumbnail = false): Promise<string> {
  return (await getDownloadTarget(fileId, downloadThumbnail)).url;
}

/** A direct download address is fetched plainly, without the common headers. */
export async function downloadFromAddress(address: string): Promise<Blob> {
  const response = await globalThis.fetch(address, { method: 'GET' });
  if (!response.ok) {
    throw new ServerError(statusFailureText('下載文件失敗：', response.status, response.statusText, await response.text()), { status: response.status });
  }
  return nonEmptyBytes(response, '下載文件失敗：空內容');
}
