// The message upload (multipart "file" and "messageType"): each upload is stored as a file, its
// SHA-256 and message type logged for tests; images answer their size read from the header.
// A settable limit makes larger uploads answer 413.
import { createHash } from 'node:crypto';
import { parseMultipart, sendJson } from '../httpUtil.mjs';

const MESSAGE_TYPES = new Set(['Image', 'Video', 'File', 'Voice']);

export function createUploads() {
  return { maxBytes: Infinity, log: [] };
}

/** Width and height from a PNG, GIF or JPEG header; null for anything else. */
export function imageSizeOf(bytes) {
  if (bytes.length >= 24 && bytes.readUInt32BE(0) === 0x89504e47 && bytes.toString('ascii', 12, 16) === 'IHDR') {
    return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
  }
  const head = bytes.toString('ascii', 0, 6);
  if ((head === 'GIF87a' || head === 'GIF89a') && bytes.length >= 10) {
    return { width: bytes.readUInt16LE(6), height: bytes.readUInt16LE(8) };
  }
  if (bytes.length > 4 && bytes[0] === 0xff && bytes[1] === 0xd8) {
    let at = 2;
    while (at + 9 < bytes.length) {
      if (bytes[at] !== 0xff) return null;
      const marker = bytes[at + 1];
      const length = bytes.readUInt16BE(at + 2);
      // start-of-frame markers carry the size; C4, C8 and CC are tables, not frames
      if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
        return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
      }
      at += 2 + length;
    }
  }
  return null;
}

export async function handleMessageUpload(req, res, body, { files, uploads, origin }) {
  const form = await parseMultipart(req, body);
  const file = form.get('file');
  if (!file || typeof file === 'string') return sendJson(res, 200, { success: false, msg: '缺少文件', code: 'FILE_REQUIRED' });
  const messageType = String(form.get('messageType') ?? '');
  if (!MESSAGE_TYPES.has(messageType)) {
    return sendJson(res, 200, { success: false, msg: '不支援的訊息類型', code: 'BAD_MESSAGE_TYPE' });
  }
  const bytes = Buffer.from(await file.arrayBuffer());
  if (bytes.length > uploads.maxBytes) {
    return sendJson(res, 413, { success: false, msg: '文件过大', code: 'PAYLOAD_TOO_LARGE' });
  }
  const fileId = files.add(file.name, file.type, bytes);
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  const size = messageType === 'Image' ? imageSizeOf(bytes) : null;
  if (size) files.setThumbnail(fileId, { type: file.type, bytes });
  uploads.log.push({ fileId, fileName: file.name, size: bytes.length, mimeType: file.type, messageType, sha256, ...size });
  const url = `${origin}/files/${fileId}`;
  return sendJson(res, 200, {
    success: true,
    msg: '',
    code: '',
    data: {
      fileId,
      fileKey: `message/${fileId}`,
      bucketName: 'dev-platform-media',
      name: file.name,
      size: bytes.length,
      mimeType: file.type,
      messageType,
      url,
      ...(size ? { thumbnailUrl: url, width: size.width, height: size.height } : {}),
    },
  });
}

/**
 * GET /__control/uploads: the uploads so far; DELETE empties the log.
 * POST /__control/uploads/limit { maxBytes }: larger uploads answer 413 (null lifts the limit).
 */
export function handleUploadControl(path, req, res, input, state) {
  if (path === '/__control/uploads' && req.method === 'GET') {
    sendJson(res, 200, state.uploads.log);
    return true;
  }
  if (path === '/__control/uploads' && req.method === 'DELETE') {
    state.uploads.log.length = 0;
    sendJson(res, 200, { ok: true });
    return true;
  }
  if (path === '/__control/uploads/limit' && req.method === 'POST') {
    const limit = Number(input.maxBytes);
    state.uploads.maxBytes = input.maxBytes === null || !Number.isFinite(limit) ? Infinity : limit;
    sendJson(res, 200, { ok: true, maxBytes: input.maxBytes ?? null });
    return true;
  }
  return false;
}
