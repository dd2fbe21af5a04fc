// The messages of an open window: the latest page (local rows first, then the server), older
// pages, the window around a message and single messages, merged by id into `messagesByRoom`.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { useChatStore, type ChatStoreState, type MessageLoadStatus } from '../chatStore';
import type { ChatMessage, MessageAttachment } from '../chatTypes';
import { markPageRequested, markPageStored, pageClock } from '../pageTiming';

const log = createLogger('ChatMessages');

export const MESSAGE_PAGE_SIZE = 50;
export const AROUND_DEFAULT = 50;
export const AROUND_MIN = 10;
export const AROUND_MAX = 100;
export const LOAD_FAILED_TEXT = '載入聊天室消息失敗';
export const OLDER_FAILED_TEXT = '載入更早消息失敗';

const get = () => useChatStore.getState();
const set = (patch: Partial<ChatStoreState>) => useChatStore.setState(patch);
const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const STRUCTURED_TYPES = new Set(['template', 'json']);
const SIZE_KEYS = ['fileSize', 'width', 'height', 'thumbnailWidth', 'thumbnailHeight'] as const;

const positive = (value: unknown): value is number => typeof value === 'number' && value > 0;

/** `winner` over `other`, a size `winner` lacks taken from `other` when positive. */
function mergeAttachment(
  other: MessageAttachment | undefined,
  winner: MessageAttachment | undefined,
): MessageAttachment | undefined {
  if (!other || !winner) return winner ?? other;
  const merged = { ...other, ...winner };
  for (const key of SIZE_KEYS) {
    if (!positive(winner[key]) && positive(other[key])) merged[key] = other[key];
  }
  return merged;
}

/**
 * One message seen twice: the known copy wins for plain messages, templates and structured
 * messages take the newer fields; attachment sizes keep known positive values.
 */
export function mergeMessage(known: ChatMessage, next: ChatMessage): ChatMessage {
  const structured =
    STRUCTURED_TYPES.has(next.type) ||
    STRUCTURED_TYPES.has(known.type) ||
    next.structuredContent !== undefined ||
    next.template !== undefined;
  const merged = structured ? { ...known, ...next } : { ...next, ...known };
  const attachment = structured
    ? mergeAttachment(known.attachment, next.attachment)
    : mergeAttachment(next.attachment, known.attachment);
  if (attachment) merged.attachment = attachment;
  return merged;
}

/** Two plain values (a message and its parts, as read from the store or the server) alike. */
function alike(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.hasOwn(right, key) && alike(left[key], right[key]));
}

/**
 * Messages merged by id and sorted by `createdAt` (then sequence) ascending. A known message the
 * merge leaves as it was stays the same object, so that a page already held merges into the very
 * list it was merged into.
 */
export function mergeMessages(
  current: readonly ChatMessage[],
  incoming: readonly ChatMessage[],
): ChatMessage[] {
  const byId = new Map(current.map((message) => [message.id, message]));
  for (const message of incoming) {
    const known = byId.get(message.id);
    const merged = known ? mergeMessage(known, message) : message;
    byId.set(message.id, known && alike(merged, known) ? known : merged);
  }
  return [...byId.values()].sort(
    (a, b) => a.createdAt - b.createdAt || (a.sequence ?? 0) - (b.sequence ?? 0),
  );
}

/**
 * Puts messages into the room's window list; a page that changes nothing there (the server's
 * page of what the local page showed) leaves the store alone, so that nothing renders again.
 */
export function mergeRoomMessages(roomId: string, incoming: readonly ChatMessage[]): void {
  const state = get();
  const current = state.messagesByRoom[roomId] ?? [];
  const merged = mergeMessages(current, incoming);
  if (
    state.messagesByRoom[roomId] &&
    merged.length === current.length &&
    merged.every((message, index) => message === current[index])
  )
    return;
  set({ messagesByRoom: { ...state.messagesByRoom, [roomId]: merged } });
}

/** Replaces one message's id and fields (a send acknowledged under the server's id). */
export function replaceRoomMessage(roomId: string, id: string, patch: Partial<ChatMessage>): void {
  const state = get();
  const list = state.messagesByRoom[roomId];
  if (!list?.some((message) => message.id === id)) return;
  const nextId = patch.id ?? id;
  const replaced = list
    .filter((message) => message.id === id || message.id !== nextId)
    .map((message) => (message.id === id ? { ...message, ...patch } : message));
  set({ messagesByRoom: { ...state.messagesByRoom, [roomId]: replaced } });
}

function setStatus(
  key: 'messageLoadStatusByRoom' | 'olderMessageLoadStatusByRoom',
  roomId: string,
  status: MessageLoadStatus,
  extra: Partial<ChatStoreState> = {},
): void {
  const state = get();
  // the same status again (the server's page after the local one) changes nothing on screen
  const unchanged =
    state[key][roomId] === status &&
    Object.entries(extra).every(([name, value]) =>
      alike(value, state[name as keyof ChatStoreState]),
    );
  if (unchanged) return;
  set({ [key]: { ...state[key], [roomId]: status }, ...extra });
}

const withKey = <T>(record: Record<string, T>, key: string, value: T) => ({
  ...record,
  [key]: value,
});

const isLoading = (roomId: string) =>
  latestFlights.has(roomId) ||
  olderFlights.has(roomId) ||
  get().olderMessageLoadStatusByRoom[roomId] === 'loading';

const latestFlights = new Map<string, Promise<void>>();
const olderFlights = new Set<string>();

/** The latest page of the room: the local rows first, then the server's page. */
export function loadRoomMessages(roomId: string, options: { force?: boolean } = {}): Promise<void> {
  const running = latestFlights.get(roomId);
  if (running) return running;
  const loaded = (get().messagesByRoom[roomId]?.length ?? 0) > 0;
  if (loaded && !options.force) return Promise.resolve();
  const run = loadLatest(roomId).finally(() => latestFlights.delete(roomId));
  latestFlights.set(roomId, run);
  return run;
}

const hasOlderPatch = (roomId: string, rows: number) => ({
  messageHasOlderByRoom: withKey(get().messageHasOlderByRoom, roomId, rows >= MESSAGE_PAGE_SIZE),
});

async function loadLatest(roomId: string): Promise<void> {
  const chat = chatRepository();
  markPageRequested(roomId, pageClock());
  try {
    const local = await chat.listLocalRoomMessages(roomId, { pageSize: MESSAGE_PAGE_SIZE });
    if (local.length > 0) {
      mergeRoomMessages(roomId, local);
      setStatus('messageLoadStatusByRoom', roomId, 'success', hasOlderPatch(roomId, local.length));
      markPageStored(roomId);
    } else {
      setStatus('messageLoadStatusByRoom', roomId, 'loading');
    }
    const page = await chat.listRoomMessages(roomId, { pageSize: MESSAGE_PAGE_SIZE });
    mergeRoomMessages(roomId, page);
    setStatus('messageLoadStatusByRoom', roomId, 'success', hasOlderPatch(roomId, page.length));
  } catch (error) {
    log.warn('room messages failed', { roomId, error: errorText(error, '') });
    if ((get().messagesByRoom[roomId]?.length ?? 0) > 0) return;
    setStatus('messageLoadStatusByRoom', roomId, 'error', {
      messageErrorByRoom: withKey(
        get().messageErrorByRoom,
        roomId,
        errorText(error, LOAD_FAILED_TEXT),
      ),
    });
  }
}

/** The 50 messages before the oldest loaded one. */
export async function loadOlderRoomMessages(roomId: string): Promise<void> {
  const asked = pageClock();
  const state = get();
  if (isLoading(roomId) || state.messageHasOlderByRoom[roomId] === false) return;
  const current = state.messagesByRoom[roomId] ?? [];
  if (current.length === 0) return loadRoomMessages(roomId);
  const sequences = current
    .map((message) => message.sequence)
    .filter((value): value is number => typeof value === 'number');
  if (sequences.length === 0) {
    set({ messageHasOlderByRoom: withKey(state.messageHasOlderByRoom, roomId, false) });
    return;
  }
  // The loading state is shown from the next task: the store's update renders the list at once
  // (before the promise callbacks that send the page's reads), so set here it would hold the reads
  // back behind the render of the list.
  olderFlights.add(roomId);
  markPageRequested(roomId, asked);
  const shown = setTimeout(() => {
    if (olderFlights.has(roomId)) setStatus('olderMessageLoadStatusByRoom', roomId, 'loading');
  }, 0);
  try {
    const page = await chatRepository().listRoomMessages(roomId, {
      pageSize: MESSAGE_PAGE_SIZE,
      sequence: Math.min(...sequences),
    });
    olderFlights.delete(roomId);
    clearTimeout(shown);
    mergeRoomMessages(roomId, page);
    setStatus(
      'olderMessageLoadStatusByRoom',
      roomId,
      'success',
      hasOlderPatch(roomId, page.length),
    );
    markPageStored(roomId);
  } catch (error) {
    olderFlights.delete(roomId);
    clearTimeout(shown);
    log.warn('older messages failed', { roomId, error: errorText(error, '') });
    setStatus('olderMessageLoadStatusByRoom', roomId, 'error', {
      olderMessageErrorByRoom: withKey(
        get().olderMessageErrorByRoom,
        roomId,
        errorText(error, OLDER_FAILED_TEXT),
      ),
    });
  }
}

/** The messages around a sequence (a search result, a notification): up to w on each side. */
export async function loadMessagesAroundSequence(
  roomId: string,
  options: { sequence: number; messageId?: string; windowSize?: number },
): Promise<void> {
  const w = Math.min(AROUND_MAX, Math.max(AROUND_MIN, options.windowSize ?? AROUND_DEFAULT));
  const s = options.sequence;
  const query = { pageSize: 2 * w + 1, sequence: s + w + 1 };
  const chat = chatRepository();
  let rows = await chat.listRoomMessages(roomId, { ...query, localOnly: true });
  const found = (list: ChatMessage[]) =>
    options.messageId !== undefined && list.some((message) => message.id === options.messageId);
  if (!found(rows)) rows = await chat.listRoomMessages(roomId, query);
  const inWindow = rows.filter((message) =>
    typeof message.sequence === 'number'
      ? message.sequence >= s - w && message.sequence <= s + w
      : message.id === options.messageId,
  );
  const targetAmong =
    options.messageId === undefined || inWindow.some((m) => m.id === options.messageId);
  mergeRoomMessages(roomId, targetAmong ? inWindow : rows);
}

/** One message of the room, from the local copy or the server; merged when the room is open. */
export async function loadRoomMessageById(
  roomId: string,
  messageId: string,
): Promise<ChatMessage | null> {
  try {
    const message = await chatRepository().getRoomMessageById(roomId, messageId);
    if (message && get().openWindows.includes(roomId)) mergeRoomMessages(roomId, [message]);
    return message;
  } catch (error) {
    log.warn('message by id failed', { roomId, messageId, error: errorText(error, '') });
    return null;
  }
}

/** Drops a closed room's messages and loader states. */
export function dropRoomMessages(roomId: string): void {
  const state = get();
  const without = <T>(record: Record<string, T>) => {
    const next = { ...record };
    delete next[roomId];
    return next;
  };
  set({
    messageLoadStatusByRoom: without(state.messageLoadStatusByRoom),
    olderMessageLoadStatusByRoom: without(state.olderMessageLoadStatusByRoom),
    messageErrorByRoom: without(state.messageErrorByRoom),
    olderMessageErrorByRoom: without(state.olderMessageErrorByRoom),
  });
}
