// Media files for the chat's media tests: files added with an optional thumbnail, served by the
// file download (its thumbnail when one is asked for and known) and the direct address.
import { sendJson } from '../httpUtil.mjs';
import { seedMediaRooms } from '../mediaRoom.mjs';

/**
 * POST /__control/media/files { fileName, type, contentBase64, thumbnailBase64?, thumbnailType? }:
 * adds a file and answers its id.
 */
export function handleMediaControl(path, req, res, input, state) {
  if (path === '/__control/media/room' && req.method === 'POST') {
    // { images? }: adds the media room (and a room of that many pictures); answers their ids and files
    const origin = `http://${req.headers.host}`;
    const images = Math.max(0, Math.min(5000, Number(input.images) || 0));
    sendJson(res, 200, seedMediaRooms({ chat: state.store.chat, files: state.files, origin, images }));
    return true;
  }
  if (path === '/__control/media/stale' && req.method === 'POST') {
    // { fileId }: the file's direct address answers 403 "链接已失效" from now on
    state.files.setStale(String(input.fileId ?? ''));
    sendJson(res, 200, { ok: true });
    return true;
  }
  if (path !== '/__control/media/files' || req.method !== 'POST') return false;
  const bytes = Buffer.from(String(input.contentBase64 ?? ''), 'base64');
  const fileId = state.files.add(String(input.fileName ?? 'file'), String(input.type ?? ''), bytes);
  if (input.thumbnailBase64) {
    state.files.setThumbnail(fileId, {
      type: String(input.thumbnailType ?? input.type ?? ''),
      bytes: Buffer.from(String(input.thumbnailBase64), 'base64'),
    });
  }
  sendJson(res, 200, { ok: true, fileId });
  return true;
}
