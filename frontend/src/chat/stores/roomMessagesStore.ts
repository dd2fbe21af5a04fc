// The loaded messages of each room with a window, oldest first, and the states of their loaders
// (latest page, older pages). Every write goes through the actions here; the loaders are in
// `list/messageLoaders.ts`, the sending flow puts its local copies through them too.
import { create } from 'zustand';
import { alike } from '@/lib/alike';
import type { ChatMessage, MessageAttachment } from '../chatTypes';

export type MessageLoadStatus = 'idle' | 'loading' | 'success' | 'error';

export interface RoomMessagesState {
  messagesByRoom: Record<string, ChatMessage[]>;
  messageLoadStatusByRoom: Record<string, MessageLoadStatus>;
  olderMessageLoadStatusByRoom: Record<string, MessageLoadStatus>;
  messageErrorByRoom: Record<string, string>;
  olderMessageErrorByRoom: Record<string, string>;
  messageHasOlderByRoom: Record<string, boolean>;
}

export const initialRoomMessagesState = (): RoomMessagesState => ({
  messagesByRoom: {},
  messageLoadStatusByRoom: {},
  olderMessageLoadStatusByRoom: {},
  messageErrorByRoom: {},
  olderMessageErrorByRoom: {},
  messageHasOlderByRoom: {},
});

export const useRoomMessagesStore = create<RoomMessagesState>(() => initialRoomMessagesState());

const get = () => useRoomMessagesStore.getState();
const set = (patch: Partial<RoomMessagesState>) => useRoomMessagesStore.setState(patch);

/** The messages loaded for a room's window, oldest first. */
export const loadedMessagesOf = (
  roomId: string,
  state: RoomMessagesState = get(),
): readonly ChatMessage[] => state.messagesByRoom[roomId] ?? [];

export function roomMessagesOf(roomId: string): ChatMessage[] {
  return get().messagesByRoom[roomId] ?? [];
}

export function findRoomMessage(roomId: string, id: string): ChatMessage | undefined {
  return roomMessagesOf(roomId).find((message) => message.id === id);
}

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

const byTime = (a: ChatMessage, b: ChatMessage) => a.createdAt - b.createdAt;

/** Adds or replaces one message in the room's list as it is (no merge), kept in time order. */
export function setRoomMessage(roomId: string, message: ChatMessage): void {
  const list = loadedMessagesOf(roomId).filter((entry) => entry.id !== message.id);
  list.push({ ...message, roomId });
  set({ messagesByRoom: { ...get().messagesByRoom, [roomId]: list.sort(byTime) } });
}

/** Changes one message's id and fields (a send acknowledged under the server's id). */
export function patchRoomMessage(roomId: string, id: string, patch: Partial<ChatMessage>): void {
  const state = get();
  const list = state.messagesByRoom[roomId];
  if (!list?.some((message) => message.id === id)) return;
  const nextId = patch.id ?? id;
  const replaced = list
    .filter((message) => message.id === id || message.id !== nextId)
    .map((message) => (message.id === id ? { ...message, ...patch } : message));
  set({ messagesByRoom: { ...state.messagesByRoom, [roomId]: replaced } });
}

function write(roomId: string, messages: ChatMessage[]): void {
  set({ messagesByRoom: { ...get().messagesByRoom, [roomId]: [...messages].sort(byTime) } });
}

/**
 * Puts `message` in place of the message `replacedId` (or of its own id). A message already
 * holding the new id (an echo that came first) is replaced too, so the room keeps one copy.
 */
export function replaceRoomMessage(roomId: string, replacedId: string, message: ChatMessage): void {
  const rest = roomMessagesOf(roomId).filter(
    (entry) => entry.id !== replacedId && entry.id !== message.id,
  );
  write(roomId, [...rest, message]);
}

export const putRoomMessage = (message: ChatMessage) =>
  replaceRoomMessage(message.roomId, message.id, message);

export function dropRoomMessage(roomId: string, id: string): void {
  const list = roomMessagesOf(roomId);
  if (list.some((message) => message.id === id))
    write(
      roomId,
      list.filter((message) => message.id !== id),
    );
}

const withKey = <T>(record: Record<string, T>, key: string, value: T) => ({
  ...record,
  [key]: value,
});

/** The outcome of a loader: its state, and with it whether older pages exist or the error. */
export interface LoadOutcome {
  status: MessageLoadStatus;
  hasOlder?: boolean;
  error?: string;
}

/**
 * Records the state of the room's latest-page loader (`older`: of its older-page loader). An
 * outcome the store holds already (the server's page after the local one) leaves it alone.
 */
export function setLoadStatus(roomId: string, outcome: LoadOutcome, older = false): void {
  const state = get();
  const status = older ? state.olderMessageLoadStatusByRoom : state.messageLoadStatusByRoom;
  const errors = older ? state.olderMessageErrorByRoom : state.messageErrorByRoom;
  if (
    status[roomId] === outcome.status &&
    (outcome.hasOlder === undefined || state.messageHasOlderByRoom[roomId] === outcome.hasOlder) &&
    (outcome.error === undefined || errors[roomId] === outcome.error)
  )
    return;
  const patch: Partial<RoomMessagesState> = older
    ? {
        olderMessageLoadStatusByRoom: withKey(
          state.olderMessageLoadStatusByRoom,
          roomId,
          outcome.status,
        ),
      }
    : { messageLoadStatusByRoom: withKey(state.messageLoadStatusByRoom, roomId, outcome.status) };
  if (outcome.hasOlder !== undefined)
    patch.messageHasOlderByRoom = withKey(state.messageHasOlderByRoom, roomId, outcome.hasOlder);
  if (outcome.error !== undefined) {
    if (older)
      patch.olderMessageErrorByRoom = withKey(state.olderMessageErrorByRoom, roomId, outcome.error);
    else patch.messageErrorByRoom = withKey(state.messageErrorByRoom, roomId, outcome.error);
  }
  set(patch);
}

/** Notes that the room has no older messages to page to. */
export function setNoOlderMessages(roomId: string): void {
  set({ messageHasOlderByRoom: withKey(get().messageHasOlderByRoom, roomId, false) });
}

/** Lets go of the rooms' loaded messages and the states of their loaders. */
export function releaseRoomMessages(roomIds: readonly string[]): void {
  const state = get();
  const held = (id: string) =>
    Object.hasOwn(state.messagesByRoom, id) ||
    Object.hasOwn(state.messageLoadStatusByRoom, id) ||
    Object.hasOwn(state.olderMessageLoadStatusByRoom, id) ||
    Object.hasOwn(state.messageHasOlderByRoom, id) ||
    Object.hasOwn(state.messageErrorByRoom, id) ||
    Object.hasOwn(state.olderMessageErrorByRoom, id);
  const ids = roomIds.filter(held);
  if (ids.length === 0) return;
  const without = <T>(record: Record<string, T>) => {
    const next = { ...record };
    for (const id of ids) delete next[id];
    return next;
  };
  set({
    messagesByRoom: without(state.messagesByRoom),
    messageLoadStatusByRoom: without(state.messageLoadStatusByRoom),
    olderMessageLoadStatusByRoom: without(state.olderMessageLoadStatusByRoom),
    messageErrorByRoom: without(state.messageErrorByRoom),
    olderMessageErrorByRoom: without(state.olderMessageErrorByRoom),
    messageHasOlderByRoom: without(state.messageHasOlderByRoom),
  });
}

/** The rooms the store holds anything of. */
export function heldRoomIds(state: RoomMessagesState = get()): string[] {
  return [
    ...new Set([
      ...Object.keys(state.messagesByRoom),
      ...Object.keys(state.messageLoadStatusByRoom),
      ...Object.keys(state.messageHasOlderByRoom),
    ]),
  ];
}

/** Back to no loaded message; with `keep` everything stays (a scope change keeping the windows). */
export function resetRoomMessages(options: { keep?: boolean } = {}): void {
  if (!options.keep) useRoomMessagesStore.setState(initialRoomMessagesState());
}
