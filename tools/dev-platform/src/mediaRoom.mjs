// The media room: one service room of the secretary's holding a message of every media kind
// (pictures with real thumbnails, a clip, a sound, a PDF, Word, Excel and text files, one named
// "../../escape.txt"), links and a card with url and pexo buttons; and on demand a second room
// of many distinct pictures. Added by POST /__control/media/room only, so the seeded lists keep
// their counts otherwise.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { AGENT_EMPLOYEE, serviceRoom } from './chatData.mjs';
import { imageSizeOf } from './handlers/uploads.mjs';
import { encodePng } from './pngFile.mjs';

export const MEDIA_ROOM = 'room-svc-media';
export const IMAGES_ROOM = 'room-svc-media-images';
const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/media');
const BASE_TIME = Date.UTC(2026, 11, 10, 9, 0, 0);
const fixture = (name) => readFileSync(path.join(FIXTURES, name));

// The room's files: its message type, the name it is sent under, the fixture and its thumbnail.
const FILES = [
  { type: 'Image', name: 'photo.png', mimeType: 'image/png', fixture: 'photo.png', thumbnail: 'photo-thumb.png' },
  { type: 'Image', name: 'photo.jpg', mimeType: 'image/jpeg', fixture: 'photo.jpg', thumbnail: 'photo-thumb.jpg' },
  { type: 'Video', name: 'clip.mp4', mimeType: 'video/mp4', fixture: 'clip.mp4', thumbnail: 'clip-poster.jpg', duration: 2 },
  { type: 'Voice', name: 'tone.m4a', mimeType: 'audio/mp4', fixture: 'tone.m4a', duration: 2 },
  { type: 'File', name: 'report.pdf', mimeType: 'application/pdf', fixture: 'report.pdf' },
  {
    type: 'File',
    name: 'minutes.docx',
    mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    fixture: 'minutes.docx',
  },
  { type: 'File', name: 'orders.xlsx', mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', fixture: 'orders.xlsx' },
  { type: 'File', name: 'orders.xls', mimeType: 'application/vnd.ms-excel', fixture: 'orders.xls' },
  { type: 'File', name: 'notes.txt', mimeType: 'text/plain', fixture: 'notes.txt' },
  { type: 'File', name: '../../escape.txt', mimeType: 'text/plain', fixture: 'escape.txt' },
];

/** A `width` × `height` RGB PNG of one colour with a band of its complement across the middle. */
export function bandedPng(width, height, [r, g, b]) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    const band = Math.abs(y - height / 2) < height / 8;
    for (let x = 0; x < width; x += 1) {
      const at = y * (width * 3 + 1) + 1 + x * 3;
      raw[at] = band ? 255 - r : r;
      raw[at + 1] = band ? 255 - g : g;
      raw[at + 2] = band ? 255 - b : b;
    }
  }
  return encodePng(width, height, 2, raw);
}

function message(roomId, seq, type, content, sourceType = seq % 2 ? 'Customer' : 'Agent') {
  const agent = sourceType === 'Agent';
  return {
    id: `${roomId}-msg-${seq}`,
    type,
    sourceType,
    senderId: agent ? AGENT_EMPLOYEE : `contact-${roomId}`,
    senderName: agent ? '示範秘書' : '媒體客戶',
    sendTime: BASE_TIME + seq * 60000,
    roomId,
    sequence: seq,
    tenantId: 'tenant-demo',
    content,
  };
}

/** The content of a file message: its addresses, sizes from the headers, storage key and bucket. */
function fileContent(files, origin, entry, bytes, thumbnailBytes) {
  const fileId = files.add(entry.name, entry.mimeType, bytes);
  const url = `${origin}/files/${encodeURIComponent(fileId)}`;
  const content = { fileId, fileKey: `media/${fileId}`, bucketName: 'dev-platform-media', name: entry.name, size: bytes.length, mimeType: entry.mimeType, url };
  if (entry.duration) content.duration = entry.duration;
  const size = imageSizeOf(bytes);
  if (size) Object.assign(content, size);
  if (thumbnailBytes) {
    const thumbnailType = thumbnailBytes[0] === 0x89 ? 'image/png' : 'image/jpeg';
    files.setThumbnail(fileId, { type: thumbnailType, bytes: thumbnailBytes });
    const thumbnailSize = imageSizeOf(thumbnailBytes);
    Object.assign(content, {
      thumbnailUrl: url,
      thumbnailSize: thumbnailBytes.length,
      thumbnailWidth: thumbnailSize?.width,
      thumbnailHeight: thumbnailSize?.height,
    });
  }
  return { fileId, content };
}

function addRoom(chat, room, list) {
  room.lastSequence = list.length;
  const last = list[list.length - 1];
  room.lastMessage = { type: last.type, content: last.content, sourceType: last.sourceType, sendTime: last.sendTime, senderId: last.senderId, senderName: last.senderName };
  room.updateTime = last.sendTime;
  const known = chat.rooms.findIndex((r) => r.id === room.id);
  if (known >= 0) chat.rooms.splice(known, 1);
  chat.rooms.push(room);
  const messages = chat.messagesOf(room.id);
  messages.length = 0;
  messages.push(...list);
}

/**
 * Adds the media room (and with `images` > 0 a room of that many distinct 320 × 240 pictures);
 * answers the rooms' ids, by the name each file is sent under its id and size, and the pictures'
 * direct addresses.
 */
export function seedMediaRooms({ chat, files, origin, images = 0 }) {
  const list = [];
  const seeded = {};
  for (const entry of FILES) {
    const thumbnail = entry.thumbnail ? fixture(entry.thumbnail) : null;
    const { fileId, content } = fileContent(files, origin, entry, fixture(entry.fixture), thumbnail);
    seeded[entry.name] = { fileId, size: content.size };
    list.push(message(MEDIA_ROOM, list.length + 1, entry.type, content));
  }
  list.push(message(MEDIA_ROOM, list.length + 1, 'Text', { text: '資料在 https://www.example.com/catalog 與 https://docs.example.com/terms' }));
  list.push(
    message(
      MEDIA_ROOM,
      list.length + 1,
      'Template',
      {
        title: '會員專區',
        description: '查看本月優惠或打開會員小程式',
        actions: [
          { title: '查看優惠', type: 'url', url: 'https://www.example.com/promo' },
          { title: '會員小程式', type: 'pexo', url: 'https://pexo.example.com/member' },
        ],
      },
      'Agent',
    ),
  );
  addRoom(chat, serviceRoom(MEDIA_ROOM, '媒體客戶', 0, { sessionStatus: 'AgentActive', sessionId: 'session-media', agentId: AGENT_EMPLOYEE, weight: 2 }), list);
  const rooms = [MEDIA_ROOM];
  const addresses = [];
  if (images > 0) {
    const pictures = [];
    for (let i = 0; i < images; i += 1) {
      // distinct colours: the hue walks the wheel, the brightness steps every 97 pictures
      const color = [(i * 37) % 256, (i * 91 + 64) % 256, (Math.floor(i / 97) * 53 + 128) % 256];
      const bytes = bandedPng(320, 240, color);
      const entry = { type: 'Image', name: `picture-${String(i + 1).padStart(4, '0')}.png`, mimeType: 'image/png' };
      const { content } = fileContent(files, origin, entry, bytes, bytes);
      addresses.push(content.url);
      pictures.push(message(IMAGES_ROOM, i + 1, 'Image', content));
    }
    addRoom(chat, serviceRoom(IMAGES_ROOM, '圖片客戶', 0, { sessionStatus: 'AgentActive', sessionId: 'session-media-images', agentId: AGENT_EMPLOYEE, weight: 3 }), pictures);
    rooms.push(IMAGES_ROOM);
  }
  return { rooms, files: seeded, pictures: addresses };
}
