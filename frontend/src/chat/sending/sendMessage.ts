// The optimistic send: a local bubble at once, the facade's send raced against the time limit,
// the answer in place of the bubble (also when it comes after the limit), else the failed bubble.
import { createLogger } from '@/lib/logger';
import { previewOf } from '../local/roomStatements';
import type { SendInput } from '../chatMappers';
import { chatRepository } from '../chatRepository';
import { clearRoomDraft, updateRoom } from '../roomList/roomUpdates';
import { knownRoom, useRoomListStore } from '../stores/roomListStore';
import type { ChatMessage, MessageAttachment } from '../chatTypes';
import { isRecord, templateOf } from '../messageContent';
import { deliveredCopyOf, markDelivered } from './deliveredMatch';
import {
  findRoomMessage,
  putRoomMessage,
  replaceRoomMessage,
  roomMessagesOf,
} from '../stores/roomMessagesStore';
import { SEND_MESSAGE_TIMEOUT, errorMessageOf, isRoomMergedError } from './sendErrors';
import { runSendOwnershipCheck } from './sendOwnership';

const log = createLogger('ChatSend');

export const SEND_FAILED_PREVIEW = '發送失敗';
/** The time one send may take before its bubble is marked failed; tests shorten it. */
export const sendLimits = { timeoutMs: 15000 };

const SIZE_FIELDS = [
  'fileSize',
  'width',
  'height',
  'duration',
  'thumbnailSize',
  'thumbnailWidth',
  'thumbnailHeight',
] as const;

const positive = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

function mergedAttachment(
  local: MessageAttachment | undefined,
  answer: MessageAttachment | undefined,
): MessageAttachment | undefined {
  if (!local) return answer;
  if (!answer) return local;
  const merged: MessageAttachment = { ...local, ...answer };
  for (const field of SIZE_FIELDS) {
    const value = positive(answer[field]) ? answer[field] : local[field];
    if (value === undefined) delete merged[field];
    else merged[field] = value;
  }
  return merged;
}

const randomPart = () => Math.random().toString(36).slice(2, 8).padEnd(6, '0');
export const localMessageId = (roomId: string) => `local-${roomId}-${Date.now()}-${randomPart()}`;

function localMessageOf(input: SendInput): ChatMessage {
  const message: ChatMessage = {
    id: input.id ?? localMessageId(input.roomId),
    roomId: input.roomId,
    sender: 'me',
    type: input.type,
    text: input.text ?? '',
    createdAt: Date.now(),
    status: 'sending',
  };
  if (input.attachment) message.attachment = input.attachment;
  const template = isRecord(input.template) ? templateOf(input.template) : null;
  if (template) message.template = template;
  if (isRecord(input.templateContent)) message.structuredContent = input.templateContent;
  if (input.replyToId) message.replyToId = input.replyToId;
  if (input.mentions?.length) message.mentions = input.mentions;
  if (isRecord(input.tag)) message.senderIdentityContent = input.tag;
  return message;
}

const isoOf = (ms: number) => new Date(ms).toISOString();

function showInRoom(message: ChatMessage, patch: Parameters<typeof updateRoom>[1] = {}): void {
  updateRoom(message.roomId, {
    lastMessage: previewOf(message),
    time: isoOf(message.createdAt),
    updateTime: isoOf(message.createdAt),
    messageSource: 'me',
    ...patch,
  });
}

/** The answer as the bubble shows it: a sent status, the local text and kind where it adds them. */
function answeredMessage(local: ChatMessage, sent: ChatMessage): ChatMessage {
  const message: ChatMessage = {
    ...sent,
    sender: 'me',
    status: sent.status === 'sending' || !sent.status ? 'sent' : sent.status,
  };
  if (local.type === 'at' && !sent.text.trim()) {
    message.text = local.text;
    message.mentions = local.mentions;
  }
  if (local.type === 'sticker') {
    message.type = 'sticker';
    message.text = local.text;
  }
  const attachment = mergedAttachment(local.attachment, sent.attachment);
  if (attachment) message.attachment = attachment;
  if (local.replyToId && !message.replyToId) message.replyToId = local.replyToId;
  return message;
}

const draftOf = (roomId: string) =>
  useRoomListStore.getState().roomSnapshotsById[roomId]?.draftText;
const hasDraft = (roomId: string) => {
  const room = knownRoom(roomId);
  return Boolean(room?.hasDraft || room?.draftText !== undefined);
};

/**
 * The answer in place of the bubble. The draft is cleared unless the user wrote a new one while
 * the send ran (that one is kept).
 */
function applyAnswer(
  local: ChatMessage,
  sent: ChatMessage,
  late: boolean,
  draftAtSend: string | undefined,
): ChatMessage {
  const message = answeredMessage(local, sent);
  markDelivered(message.id);
  replaceRoomMessage(local.roomId, local.id, message);
  showInRoom(message, { hasFailed: false, lastReadMessageId: message.id });
  if (late) log.info('late send answer replaced its failed bubble', { id: message.id });
  // a room without a draft has nothing to clear: no write per send
  if (draftOf(local.roomId) !== draftAtSend || !hasDraft(local.roomId)) return message;
  clearRoomDraft(local.roomId).catch((error: unknown) =>
    log.warn('draft clear after send failed', {
      roomId: local.roomId,
      error: errorMessageOf(error, ''),
    }),
  );
  return message;
}

/**
 * Puts the copy the server already delivered of `local` (its echo) in place of the bubble, when
 * one arrived; answers that copy.
 */
export function settleWithDeliveredCopy(local: ChatMessage): ChatMessage | undefined {
  const delivered = deliveredCopyOf(local, roomMessagesOf(local.roomId));
  if (!delivered) return undefined;
  markDelivered(delivered.id);
  replaceRoomMessage(local.roomId, local.id, delivered);
  showInRoom(delivered, { hasFailed: false });
  log.info('the server holds a copy of the unanswered send', {
    id: local.id,
    deliveredId: delivered.id,
  });
  return delivered;
}

/**
 * The bubbles of the sends still waiting for their answer (also past their limit), by id; the
 * id of the server's copy once its echo took the bubble's place.
 */
const waitingSends = new Map<string, WaitingSend>();

interface WaitingSend {
  local: ChatMessage;
  deliveredId?: string;
}

/**
 * Puts each delivered own message of `roomId` that is the echo of a waiting send in place of
 * that send's bubble, before the room's list takes it, so that the room never shows both.
 */
export function takeEchoesOfSends(roomId: string, delivered: readonly ChatMessage[]): void {
  for (const send of waitingSends.values()) {
    if (send.deliveredId || send.local.roomId !== roomId) continue;
    const bubble = findRoomMessage(roomId, send.local.id);
    if (!bubble) continue;
    const echo = deliveredCopyOf(
      send.local,
      delivered.map((message) => ({ ...message, roomId })),
    );
    if (!echo) continue;
    send.deliveredId = echo.id;
    markDelivered(echo.id);
    replaceRoomMessage(roomId, bubble.id, echo);
    showInRoom(echo, { hasFailed: false, lastReadMessageId: echo.id });
  }
}

/** The server's copy that took the bubble's place while its send waited, if one did. */
function echoOfWaitingSend(local: ChatMessage): ChatMessage | undefined {
  const id = waitingSends.get(local.id)?.deliveredId;
  return id ? findRoomMessage(local.roomId, id) : undefined;
}

function applyFailure(local: ChatMessage, error: unknown): ChatMessage {
  const delivered = echoOfWaitingSend(local) ?? settleWithDeliveredCopy(local);
  if (delivered) return delivered;
  const failed: ChatMessage = { ...local, status: 'failed', createdAt: Date.now() };
  putRoomMessage(failed);
  updateRoom(local.roomId, {
    lastMessage: SEND_FAILED_PREVIEW,
    time: isoOf(failed.createdAt),
    hasFailed: true,
  });
  log.warn('send failed', { id: local.id, roomId: local.roomId, error: errorMessageOf(error, '') });
  return failed;
}

/** The sends still running past their limit, by bubble id: what their answer ends as. */
const lateAnswers = new Map<string, Promise<ChatMessage | null>>();

/**
 * The end of a send of the bubble `id` that is still running past its limit: the message its
 * answer gave, or null when it failed; undefined when no such send runs.
 */
export const lateAnswerOf = (id: string): Promise<ChatMessage | null> | undefined =>
  lateAnswers.get(id);

class SendTimeoutError extends Error {
  constructor() {
    super(SEND_MESSAGE_TIMEOUT);
    this.name = 'SendTimeoutError';
  }
}

function withinLimit<T>(run: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new SendTimeoutError()), ms);
  });
  return Promise.race([run, limit]).finally(() => clearTimeout(timer));
}

/**
 * Sends `input` through the facade with a local bubble shown at once. Answers the message the
 * bubble ends as ("sent", or "failed" with the room marked), or null when there is nothing to send.
 * A merged room's error is raised; other failures are the failed bubble.
 */
export async function sendMessage(input: SendInput): Promise<ChatMessage | null> {
  if (input.type === 'text' && !(input.text ?? '').trim()) return null;
  const checking = runSendOwnershipCheck(input.roomId);
  if (checking) await checking;
  const local = localMessageOf(input);
  const draftAtSend = draftOf(input.roomId);
  putRoomMessage(local);
  showInRoom(local, { isRead: true, unreadCount: 0, lastReadMessageId: local.id });
  const waiting: WaitingSend = { local };
  waitingSends.set(local.id, waiting);
  const stopWaiting = () => {
    if (waitingSends.get(local.id) === waiting) waitingSends.delete(local.id);
  };
  const answer = chatRepository().sendMessage(input);
  let late: Promise<ChatMessage | null> | undefined;
  try {
    return applyAnswer(local, await withinLimit(answer, sendLimits.timeoutMs), false, draftAtSend);
  } catch (error) {
    if (error instanceof SendTimeoutError) {
      late = answer.then(
        (sent) => applyAnswer(local, sent, true, draftAtSend),
        (failure: unknown) => {
          log.warn('send failed after its limit', {
            id: local.id,
            error: errorMessageOf(failure, ''),
          });
          return null;
        },
      );
      lateAnswers.set(local.id, late);
      void late.finally(() => {
        lateAnswers.delete(local.id);
        stopWaiting();
      });
    }
    const result = applyFailure(local, error);
    if (isRoomMergedError(error)) throw error;
    return result;
  } finally {
    if (!late) stopWaiting();
  }
}
