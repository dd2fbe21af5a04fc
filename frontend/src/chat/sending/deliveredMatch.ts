// Whether a delivered message is the echo of a local one that is still waiting for its answer (or
// whose answer came too late): for media a shared file, sticker, storage or URL key, or the same
// kind, name and size close in time; for every other kind the same text of the same kind sent
// close in time. An echo that already stands for one send is never taken for another.
import type { ChatMessage, MessageType } from '../chatTypes';

const MEDIA_TYPES: ReadonlySet<MessageType> = new Set([
  'file',
  'image',
  'video',
  'voice',
  'sticker',
]);
export const SAME_FILE_WINDOW_MS = 120000;
/** How much earlier than the bubble the server may stamp its copy (the clocks differ a little). */
export const CLOCK_SKEW_MS = 5000;
/** How many echoes are remembered as taken. */
const TAKEN_LIMIT = 500;

const present = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '';

/** The server messages that already stand for a send of this page, oldest first. */
const taken = new Set<string>();

/** Marks a server message as the copy of one send, so that no other bubble takes it. */
export function markDelivered(id: string): void {
  taken.delete(id);
  taken.add(id);
  if (taken.size > TAKEN_LIMIT) taken.delete(taken.values().next().value!);
}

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

const nearInTime = (local: ChatMessage, other: ChatMessage) =>
  other.createdAt >= local.createdAt - CLOCK_SKEW_MS &&
  other.createdAt <= local.createdAt + SAME_FILE_WINDOW_MS;

function sameFileNearby(local: ChatMessage, other: ChatMessage): boolean {
  const a = local.attachment;
  const b = other.attachment;
  if (!a || !b || local.type !== other.type) return false;
  if (!present(a.fileName) || a.fileName !== b.fileName) return false;
  if (typeof a.fileSize !== 'number' || a.fileSize !== b.fileSize) return false;
  return Math.abs(local.createdAt - other.createdAt) <= SAME_FILE_WINDOW_MS;
}

function sameMedia(local: ChatMessage, other: ChatMessage): boolean {
  if (!MEDIA_TYPES.has(other.type)) return false;
  const keys = new Set(mediaKeysOf(local));
  return mediaKeysOf(other).some((key) => keys.has(key)) || sameFileNearby(local, other);
}

/** A text with its white space runs folded: the server may trim or re-join what was sent. */
const foldedText = (text: string) => text.replace(/\s+/g, ' ').trim();
/** A mention message echoes as text or as a mention message. */
const kindOf = (type: MessageType) => (type === 'at' ? 'text' : type);

function sameText(local: ChatMessage, other: ChatMessage): boolean {
  if (kindOf(local.type) !== kindOf(other.type)) return false;
  const text = foldedText(local.text);
  return text !== '' && foldedText(other.text) === text && nearInTime(local, other);
}

/** The delivered copy of the local message among the room's messages, if one arrived. */
export function deliveredCopyOf(
  local: ChatMessage,
  messages: readonly ChatMessage[],
): ChatMessage | undefined {
  const media = MEDIA_TYPES.has(local.type);
  return messages.find(
    (other) =>
      other.id !== local.id &&
      !taken.has(other.id) &&
      other.roomId === local.roomId &&
      other.sender === 'me' &&
      other.status !== 'sending' &&
      other.status !== 'failed' &&
      (media ? sameMedia(local, other) : sameText(local, other)),
  );
}
