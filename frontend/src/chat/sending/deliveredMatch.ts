// Whether a delivered media message is the echo of a local one that is still waiting for its
// answer: a shared file, sticker, storage or URL key, or the same kind, name and size close in time.
import type { ChatMessage, MessageType } from '../chatTypes';

const MEDIA_TYPES: ReadonlySet<MessageType> = new Set([
  'file',
  'image',
  'video',
  'voice',
  'sticker',
]);
export const SAME_FILE_WINDOW_MS = 120000;

const present = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '';

/** The keys a media message is known by. */
export function mediaKeysOf(message: ChatMessage): string[] {
  const a = message.attachment;
  if (!a) return [];
  const keys: string[] = [];
  if (present(a.fileId)) keys.push(`fileId:${a.fileId}`);
  if (present(a.stickerId) && present(a.packageId))
    keys.push(`stickerId:${a.packageId}:${a.stickerId}`);
  if (present(a.bucketName) && present(a.fileKey))
    keys.push(`storage:${a.bucketName}:${a.fileKey}`);
  const url = a.fileUrl;
  if (present(url) && !/^(blob|data):/i.test(url.trim())) keys.push(`url:${url.trim()}`);
  return keys;
}

function sameFileNearby(local: ChatMessage, other: ChatMessage): boolean {
  const a = local.attachment;
  const b = other.attachment;
  if (!a || !b || local.type !== other.type) return false;
  if (!present(a.fileName) || a.fileName !== b.fileName) return false;
  if (typeof a.fileSize !== 'number' || a.fileSize !== b.fileSize) return false;
  return Math.abs(local.createdAt - other.createdAt) <= SAME_FILE_WINDOW_MS;
}

/** The delivered copy of the local media message among the room's messages, if one arrived. */
export function deliveredCopyOf(
  local: ChatMessage,
  messages: readonly ChatMessage[],
): ChatMessage | undefined {
  if (!MEDIA_TYPES.has(local.type)) return undefined;
  const keys = new Set(mediaKeysOf(local));
  return messages.find(
    (other) =>
      other.id !== local.id &&
      other.roomId === local.roomId &&
      other.sender === 'me' &&
      MEDIA_TYPES.has(other.type) &&
      other.status !== 'sending' &&
      other.status !== 'failed' &&
      (mediaKeysOf(other).some((key) => keys.has(key)) || sameFileNearby(local, other)),
  );
}
