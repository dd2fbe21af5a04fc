import { getCommonHeaders } from '../commonHeaders';
import { createLogger } from '@/lib/logger';
import { ServerError, serverMessageOf } from '../errors';
import { parseJsonTolerant } from '../jsonTolerant';
import { apiUrl, checkAfterUnauthorized, waitForSessionGuard } from './guardedFetch';

export const MESSAGE_UPLOAD_PATH = '/base/attachment/v2/message/upload';

const log = createLogger('MessageUpload');

export interface UploadedFileDescription {
  fileId?: string;
  fileKey?: string;
  bucketName?: string;
  fileUrl: string;
  fileName?: string;
  fileSize?: number;
  mimeType?: string;
  thumbnailUrl?: string;
  width?: number;
  height?: number;
  duration?: number;
}

export interface MessageUploadOptions {
  file: Blob;
  fileName?: string;
  messageType: string;
  onProgress?: (percent: number) => void;
  signal?: AbortSignal;
}

type Json = Record<string, unknown>;

const first = (record: Json, keys: string[]): unknown => keys.map((key) => record[key]).find((v) => v !== undefined && v !== null && v !== '');
const asText = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : undefined);
const asNumber = (value: unknown) => (typeof value === 'number' ? value : undefined);

/** Reads the upload answer: the envelope's data (or the body) must name a file address. */
export function describeUploadAnswer(body: Json): UploadedFileDescription {
  if (body.success === false) throw new ServerError(asText(body.msg) || '上传失败', { code: asText(body.code), msg: asText(body.msg) });
  const data = body.data && typeof body.data === 'object' ? (body.data as Json) : body;
  const fileUrl = asText(first(data, ['url', 'fileUrl', 'downloadUrl', 'originalUrl', 'path']));
  if (!fileUrl) throw new ServerError('上传失败：返回数据缺少文件地址');
  const type = asText(data.type);
  return {
    fileId: asText(first(data, ['fileId', 'file_id', 'fileID', 'id'])),
    fileKey: asText(data.fileKey),
    bucketName: asText(data.bucketName),
    fileUrl,
    fileName: asText(first(data, ['name', 'fileName'])),
    fileSize: asNumber(first(data, ['size', 'fileSize'])),
    mimeType: asText(first(data, ['mimeType', 'contentType'])) ?? (type?.includes('/') ? type : undefined),
    thumbnailUrl: asText(data.thumbnailUrl),
    width: asNumber(data.width),
    height: asNumber(data.height),
    duration: asNumber(data.duration),
  };
}

function readJson(text: string): Json {
  try {
    const parsed = parseJsonTolerant(text);
    return parsed && typeof parsed === 'object' ? (parsed as Json) : {};
  } catch {
    return {};
  }
}

function abortError(): Error {
  if (typeof DOMException !== 'undefined') return new DOMException('aborted', 'AbortError');
  const error = new Error('上传失败：请求已取消');
  error.name = 'AbortError';
  return error;
}

interface RawAnswer {
  status: number;
  statusText: string;
  text: string;
}

/**
 * Posts the form with upload progress. The abort listener goes on the caller's signal only for as
 * long as the request runs: that signal may outlive the upload by far, and the listener holds the
 * request and the options (the file among them). A signal aborted before the send rejects at once.
 */
function sendWithProgress(url: string, headers: Record<string, string>, form: FormData, options: MessageUploadOptions): Promise<RawAnswer> {
  return new Promise((resolve, reject) => {
    const { signal } = options;
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    const xhr = new XMLHttpRequest();
    const cancel = () => xhr.abort();
    const settle = (done: () => void) => () => {
      signal?.removeEventListener('abort', cancel);
      done();
    };
    xhr.open('POST', url);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      if (!event.lengthComputable || event.total <= 0) return;
      options.onProgress?.(Math.min(100, Math.max(0, Math.round((event.loaded / event.total) * 100))));
    };
    xhr.onload = settle(() => resolve({ status: xhr.status, statusText: xhr.statusText, text: xhr.responseText }));
    xhr.onerror = settle(() => reject(new ServerError('上传失败：网络错误')));
    xhr.onabort = settle(() => reject(abortError()));
    signal?.addEventListener('abort', cancel, { once: true });
    xhr.send(form);
  });
}

async function sendWithFetch(url: string, headers: Record<string, string>, form: FormData, signal?: AbortSignal): Promise<RawAnswer> {
  const response = await globalThis.fetch(url, { method: 'POST', headers, body: form, signal });
  return { status: response.status, statusText: response.statusText, text: await response.text() };
}

export async function uploadMessageFile(options: MessageUploadOptions): Promise<UploadedFileDescription> {
  await waitForSessionGuard();
  const form = new FormData();
  if (options.fileName) form.append('file', options.file, options.fileName);
  else form.append('file', options.file);
  form.append('messageType', options.messageType);
  const headers = await getCommonHeaders();
  const url = apiUrl(MESSAGE_UPLOAD_PATH);
  const answer = options.onProgress
    ? await sendWithProgress(url, headers, form, options)
    : await sendWithFetch(url, headers, form, options.signal);
  if (answer.status < 200 || answer.status > 299) {
    if (answer.status === 401) await checkAfterUnauthorized(new Response(null, { status: 401 }));
    // The user sees the status only; what the server said goes to the log.
    const serverMessage = serverMessageOf(answer.text);
    if (serverMessage) log.warn(`upload answered ${answer.status}:`, serverMessage);
    throw new ServerError(`上传失败：${answer.status} ${answer.statusText}`, { status: answer.status });
  }
  return describeUploadAnswer(readJson(answer.text));
}
