// The /base/... REST paths: message upload, file download and its address, sticker packages, themes.
import { createHash } from 'node:crypto';
import { stickerArchiveOf } from './handlers/stickers.mjs';
import { themeAnswer, uploadedFileOf } from './handlers/adminContent.mjs';
import { handleMessageUpload } from './handlers/uploads.mjs';
import { bearerToken, delay, parseMultipart, sendBytes, sendJson } from './httpUtil.mjs';

const ok = (data) => ({ success: true, data, msg: '', code: '' });

export function createFiles() {
  const files = new Map();
  let next = 1;
  return {
    add(name, type, bytes) {
      const fileId = `file-${next++}`;
      files.set(fileId, { name, type, bytes });
      return fileId;
    },
    get: (id) => files.get(id) ?? null,
    setThumbnail(id, thumbnail) {
      const file = files.get(id);
      if (file) file.thumbnail = thumbnail;
    },
    setStale(id) {
      const file = files.get(id);
      if (file) file.stale = true;
    },
  };
}

export async function handleRest(req, res, body, { store, control, files, uploads, origin }) {
  const url = new URL(req.url, origin);
  const path = url.pathname;
  control.log({ kind: 'rest', method: req.method, path: req.url, headers: { ...req.headers } });

  const failure = control.takeFailure({ path });
  if (failure?.kind === 'slow') await delay(failure.delayMs ?? 5000);
  if (failure?.kind === 'http401' || failure?.kind === 'http403') {
    return sendJson(res, failure.kind === 'http401' ? 401 : 403, { message: failure.msg ?? 'refused' });
  }
  if (failure?.kind === 'refusal') {
    return sendJson(res, 200, { success: false, data: null, msg: failure.msg ?? 'refused', code: failure.code ?? 'REFUSED', status: failure.status ?? 400 });
  }
  if (!store.session(bearerToken(req.headers))) {
    return sendJson(res, 401, { success: false, msg: '登录状态已失效，请重新登录', code: 'UNAUTHORIZED', status: 401 });
  }

  if (req.method === 'POST' && path === '/base/attachment/v2/message/upload') return handleMessageUpload(req, res, body, { files, uploads, origin });
  if (req.method === 'POST' && path === '/base/attachment/v1/file/download') {
    const { fileId, isDownloadThumbnail } = JSON.parse(body.toString('utf8') || '{}');
    const file = files.get(fileId);
    if (!file) return sendJson(res, 404, { message: '文件不存在' });
    const served = isDownloadThumbnail && file.thumbnail ? file.thumbnail : file;
    return sendBytes(res, 200, served.bytes, served.type || undefined);
  }
  const redirect = /^\/base\/attachment\/v1\/file\/download\/redirect\/url\/(.+)$/.exec(path);
  if (req.method === 'GET' && redirect) {
    const fileId = decodeURIComponent(redirect[1]);
    const file = files.get(fileId);
    if (!file) return sendJson(res, 404, { message: '文件不存在' });
    const sha256 = createHash('sha256').update(file.bytes).digest('hex');
    return sendJson(res, 200, ok({ url: `${origin}/files/${encodeURIComponent(fileId)}`, sha256 }));
  }
  const sticker = /^\/base\/sticker\/package\/v1\/download\/(.+)$/.exec(path);
  if (req.method === 'POST' && sticker) {
    const archive = stickerArchiveOf(decodeURIComponent(sticker[1]));
    if (!archive) return sendJson(res, 404, { message: '貼圖包不存在' });
    return sendBytes(res, 200, archive, 'application/zip');
  }
  if (req.method === 'POST' && (path === '/base/theme/v1/list' || path.startsWith('/base/theme/v1/item/'))) {
    const theme = themeAnswer(path);
    return theme ? sendJson(res, 200, ok(theme)) : sendJson(res, 404, { message: '主題不存在' });
  }
  return sendJson(res, 404, { message: `no such path: ${path}` });
}

/** GET /files/<id>: the direct download address, served without the session headers. */
export function handleFile(req, res, files) {
  const id = decodeURIComponent(req.url.slice('/files/'.length).split('?')[0]);
  const file = files.get(id);
  if (!file) return sendJson(res, 404, { message: '文件不存在' });
  if (file.stale) return sendJson(res, 403, { message: '链接已失效' });
  return sendBytes(res, 200, file.bytes, file.type || undefined);
}

/** GET /uploaded/<name>: the files the administration tabs uploaded, served as stored. */
export function handleUploaded(req, res, store) {
  const file = uploadedFileOf(store, req.url);
  if (!file) return sendJson(res, 404, { message: '文件不存在' });
  return sendBytes(res, 200, file.bytes, file.type || undefined);
}
