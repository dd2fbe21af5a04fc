// The messages of an open window: the latest page (local rows first, then the server), older
// pages, the window around a message and single messages, merged by id into the room's list.
import { afterNextPaint } from '@/lib/afterPaint';
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import type { ChatMessage } from '../chatTypes';
import {
  loadedMessagesOf,
  mergeRoomMessages,
  setLoadStatus,
  setNoOlderMessages,
  useRoomMessagesStore,
} from '../stores/roomMessagesStore';
import { isWindowOpen } from '../stores/windowStore';
import { markPageRequested, markPageStored, pageClock } from '../pageTiming';

const log = createLogger('ChatMessages');

export const MESSAGE_PAGE_SIZE = 50;
export const AROUND_DEFAULT = 50;
export const AROUND_MIN = 10;
export const AROUND_MAX = 100;
export const LOAD_FAILED_TEXT = '載入聊天室消息失敗';
export const OLDER_FAILED_TEXT = '載入更早消息失敗';

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const loadedCount = (roomId: string) => loadedMessagesOf(roomId).length;

const isLoading = (roomId: string) =>
  latestFlights.has(roomId) ||
  olderFlights.has(roomId) ||
  useRoomMessagesStore.getState().olderMessageLoadStatusByRoom[roomId] === 'loading';

const latestFlights = new Map<string, Promise<void>>();
const olderFlights = new Set<string>();
/** The latest page's local reads under way: each settles once its rows are in the store. */
const localReads = new Map<string, Promise<void>>();

/**
 * Resolves once the room's window has painted its local page: the read under way (if any) has
 * put its rows in the store (or found none, or failed), and a frame has been drawn after it.
 */
export async function afterLocalPagePainted(roomId: string): Promise<void> {
  await localReads.get(roomId);
  await afterNextPaint();
}

/** The latest page of the room: the local rows first, then the server's page. */
export function loadRoomMessages(roomId: string, options: { force?: boolean } = {}): Promise<void> {
  const running = latestFlights.get(roomId);
  if (running) return running;
  const loaded = loadedCount(roomId) > 0;
  if (loaded && !options.force) return Promise.resolve();
  const run = loadLatest(roomId).finally(() => latestFlights.delete(roomId));
  latestFlights.set(roomId, run);
  return run;
}

const hasOlder = (rows: number) => rows >= MESSAGE_PAGE_SIZE;

async function loadLatest(roomId: string): Promise<void> {
  const chat = chatRepository();
  markPageRequested(roomId, pageClock());
  const read = chat.listLocalRoomMessages(roomId, { pageSize: MESSAGE_PAGE_SIZE }).then((local) => {
    if (local.length > 0) {
      mergeRoomMessages(roomId, local);
      setLoadStatus(roomId, { status: 'success', hasOlder: hasOlder(local.length) });
      markPageStored(roomId);
    } else {
      setLoadStatus(roomId, { status: 'loading' });
    }
  });
  const settled = read
    .catch(() => undefined)
    .finally(() => {
      if (localReads.get(roomId) === settled) localReads.delete(roomId);
    });
  localReads.set(roomId, settled);
  try {
    await read;
    const page = await chat.listRoomMessages(roomId, { pageSize: MESSAGE_PAGE_SIZE });
    mergeRoomMessages(roomId, page);
    setLoadStatus(roomId, { status: 'success', hasOlder: hasOlder(page.length) });
  } catch (error) {
    log.warn('room messages failed', { roomId, error: errorText(error, '') });
    if (loadedCount(roomId) > 0) return;
    setLoadStatus(roomId, { status: 'error', error: errorText(error, LOAD_FAILED_TEXT) });
  }
}

/** The 50 messages before the oldest loaded one. */
export async function loadOlderRoomMessages(roomId: string): Promise<void> {
  const asked = pageClock();
  const state = useRoomMessagesStore.getState();
  if (isLoading(roomId) || state.messageHasOlderByRoom[roomId] === false) return;
  const current = loadedMessagesOf(roomId, state);
  if (current.length === 0) return loadRoomMessages(roomId);
  const sequences = current
    .map((message) => message.sequence)
    .filter((value): value is number => typeof value === 'number');
  if (sequences.length === 0) {
    setNoOlderMessages(roomId);
    return;
  }
  // The loading state is shown from the next task: the store's update renders the list at once
  // (before the promise callbacks that send the page's reads), so set here it would hold the reads
  // back behind the render of the list.
  olderFlights.add(roomId);
  markPageRequested(roomId, asked);
  const shown = setTimeout(() => {
    if (olderFlights.has(roomId)) setLoadStatus(roomId, { status: 'loading' }, true);
  }, 0);
  try {
    const page = await chatRepository().listRoomMessages(roomId, {
      pageSize: MESSAGE_PAGE_SIZE,
      sequence: Math.min(...sequences),
    });
    olderFlights.delete(roomId);
    clearTimeout(shown);
    mergeRoomMessages(roomId, page);
    setLoadStatus(roomId, { status: 'success', hasOlder: hasOlder(page.length) }, true);
    markPageStored(roomId);
  } catch (error) {
    olderFlights.delete(roomId);
    clearTimeout(shown);
    log.warn('older messages failed', { roomId, error: errorText(error, '') });
    setLoadStatus(roomId, { status: 'error', error: errorText(error, OLDER_FAILED_TEXT) }, true);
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
    if (message && isWindowOpen(roomId)) mergeRoomMessages(roomId, [message]);
    return message;
  } catch (error) {
    log.warn('message by id failed', { roomId, messageId, error: errorText(error, '') });
    return null;
  }
}
