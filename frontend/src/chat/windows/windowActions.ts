// The open flow of a chat window (the room's messages, its refresh and service check, the
// subscriptions) and its retry; the open set itself changes through the window store's actions.
import { createLogger } from '@/lib/logger';
import { realtimeClient } from '@/realtime/socketSession';
import { chatRepository } from '../chatRepository';
import { takeEchoesOfSends } from '../sending/sendMessage';
import { markRoomAsRead } from '../incoming/readState';
import { claimOnActivate } from '../service/installService';
import { refreshRoom, updateRoom, upsertRoomSnapshot } from '../roomList/roomUpdates';
import {
  MESSAGE_STATUSES,
  isServiceRoom,
  normalizeSessionStatus,
  type ChatRoom,
  type MessageStatus,
  type ServiceRoomCheckData,
} from '../chatTypes';
import { afterLocalPagePainted, loadRoomMessages } from '../list/messageLoaders';
import { roomSnapshotOf } from '../stores/roomListStore';
import {
  heldRoomIds,
  loadedMessagesOf,
  mergeRoomMessages,
  patchRoomMessage,
  releaseRoomMessages,
} from '../stores/roomMessagesStore';
import {
  isWindowOpen,
  markWindowActive,
  replaceOpenSet,
  setRoomOpenStatus,
  showWindow,
  useWindowStore,
} from '../stores/windowStore';
import { closedRoomsAfter } from './closedRooms';

const log = createLogger('ChatWindows');

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const openFlights = new Map<string, Promise<void>>();
const subscriptions = new Map<string, () => void>();
let stopWatching: (() => void) | null = null;
let keptClosed: string[] = [];

// A room's subscriptions exist exactly while it is open: every change of the open set, a reset
// or a tenant switch included, ends those of the rooms that left it. The loaded messages stay
// only for the open rooms and the few closed last.
function watchOpenSet(): void {
  if (stopWatching) return;
  stopWatching = useWindowStore.subscribe((state, previous) => {
    for (const [roomId, stop] of subscriptions) {
      if (state.openWindows.includes(roomId)) continue;
      stop();
      subscriptions.delete(roomId);
    }
    if (state.openWindows === previous.openWindows) return;
    const change = closedRoomsAfter(
      keptClosed,
      previous.openWindows,
      state.openWindows,
      heldRoomIds(),
    );
    keptClosed = change.kept;
    releaseRoomMessages(change.released);
  });
}

function subscribe(roomId: string): void {
  if (subscriptions.has(roomId)) return;
  watchOpenSet();
  const chat = chatRepository();
  // a burst's messages of the room in one update of its list
  const stopMessages = chat.subscribeRoomMessages(roomId, (messages) => {
    const own = messages.filter((message) => message.roomId === roomId);
    if (own.length === 0) return;
    // the echo of a send still waiting for its answer takes that send's bubble
    takeEchoesOfSends(roomId, own);
    mergeRoomMessages(roomId, own);
  });
  const stopAcks = chat.subscribeRoomMessageAcks(roomId, (ack) => {
    const status = MESSAGE_STATUSES.has(ack.status) ? (ack.status as MessageStatus) : undefined;
    patchRoomMessage(roomId, ack.clientMsgId, {
      ...(ack.serverMsgId ? { id: ack.serverMsgId } : {}),
      ...(status ? { status } : {}),
    });
  });
  subscriptions.set(roomId, () => {
    stopMessages();
    stopAcks();
  });
}

const placeholder = (roomId: string): ChatRoom => ({
  id: roomId,
  name: '',
  status: 'new_case',
  roomType: 'SERVICES',
  hydrationStatus: 'loading',
});

const roomOf = roomSnapshotOf;

/** The service check merged into the room: its data and the last session's state. */
export async function checkAndApplyServiceRoom(roomId: string): Promise<void> {
  const data = await chatRepository().checkServiceRoom(roomId);
  if (!data) return;
  const check = data as ServiceRoomCheckData;
  const session = check.lastSession;
  const sessionStatus = normalizeSessionStatus(session?.status);
  updateRoom(roomId, {
    serviceRoomCheckData: {
      useConsultAI: check.useConsultAI,
      useAssistAI: check.useAssistAI,
      channelActiveArray: Array.isArray(check.channelActiveArray)
        ? check.channelActiveArray
        : undefined,
      lastSession: session,
    },
    ...(sessionStatus ? { sessionStatus } : {}),
  });
}

/** A distributed room the check just reported is claimed by the current employee. */
function ensureOwnership(roomId: string): void {
  const room = roomOf(roomId);
  if (room && isServiceRoom(room) && room.sessionStatus === 'DistributeActive')
    void claimOnActivate(roomId);
}

const timed = async <T>(durations: Record<string, number>, key: string, run: Promise<T>) => {
  const started = performance.now();
  try {
    return await run;
  } finally {
    durations[key] = Math.round(performance.now() - started);
  }
};

async function readAndCheck(roomId: string, durations: Record<string, number>): Promise<void> {
  const refreshed = await timed(
    durations,
    'refresh',
    refreshRoom(roomId, { silent: true, preserveReadState: false }),
  );
  if (refreshed && (refreshed.unreadCount ?? 0) > 0 && refreshed.roomType !== 'BUSINESS') {
    await timed(durations, 'markRead', markRoomAsRead(roomId)).catch((error: unknown) =>
      log.warn('mark read on open failed', { roomId, error: errorText(error) }),
    );
  }
  const room = roomOf(roomId);
  if (room && isServiceRoom(room))
    await timed(durations, 'serviceCheck', checkAndApplyServiceRoom(roomId));
}

/**
 * The open flow after the open set changed: messages, refresh and check, ownership, subscriptions.
 * The refresh and the check start once the window has painted its local page: what they change
 * (the room's read state, its session) is not what the user waits for, and their renders would
 * hold that page back.
 */
async function prepareRoom(roomId: string, forceMessages: boolean): Promise<void> {
  const durations: Record<string, number> = {};
  const started = performance.now();
  // the room's messages reach its window from the start, also while (or after) its loads fail
  if (isWindowOpen(roomId)) subscribe(roomId);
  try {
    const messages = loadRoomMessages(roomId, { force: forceMessages });
    await Promise.all([
      timed(durations, 'messages', messages),
      afterLocalPagePainted(roomId).then(() => readAndCheck(roomId, durations)),
    ]);
    ensureOwnership(roomId);
    if (!isWindowOpen(roomId)) return;
    subscribe(roomId);
    setRoomOpenStatus(roomId, 'ready');
  } catch (error) {
    log.error('open window failed', { roomId, error: errorText(error) });
    if (isWindowOpen(roomId)) {
      setRoomOpenStatus(roomId, 'failed');
      retryWhenPlatformReturns();
    }
    throw error;
  } finally {
    log.info('open window performance', {
      roomId,
      totalMs: Math.round(performance.now() - started),
      ...durations,
    });
  }
}

/** The open windows whose open failed, opened again with their messages reloaded. */
export function retryFailedWindows(): Promise<void> {
  const state = useWindowStore.getState();
  const failed = state.openWindows.filter((id) => state.roomOpenStatusById[id] === 'failed');
  return Promise.all(
    failed.map((roomId) =>
      openWindow(roomId, { forceReloadMessages: true }).catch((error: unknown) =>
        log.warn('window open retry failed', { roomId, error: errorText(error) }),
      ),
    ),
  ).then(() => undefined);
}

let stopRetrying: (() => void) | null = null;

/**
 * Opens the failed windows again once the platform is reachable again: the real-time channel
 * connects or the network comes back. The watch ends when no failed window is left.
 */
function retryWhenPlatformReturns(): void {
  if (stopRetrying) return;
  const retry = () => {
    void retryFailedWindows().then(() => {
      const state = useWindowStore.getState();
      if (!state.openWindows.some((id) => state.roomOpenStatusById[id] === 'failed')) {
        stopRetrying?.();
        stopRetrying = null;
      }
    });
  };
  const stopConnection = realtimeClient().subscribeConnectionState(({ current }) => {
    if (current === 'connected') retry();
  });
  const online = () => retry();
  window.addEventListener('online', online);
  stopRetrying = () => {
    stopConnection();
    window.removeEventListener('online', online);
  };
}

/** Opens a room's window (one open per room at a time). */
export function openWindow(
  roomId: string,
  options: { forceReloadMessages?: boolean } = {},
): Promise<void> {
  const running = openFlights.get(roomId);
  if (running) return running;
  const hadCache = loadedMessagesOf(roomId).length > 0;
  const shown = showWindow(roomId);
  if (!shown) return Promise.resolve();
  const wasOpen = shown.wasOpen;
  if (!roomOf(roomId)) upsertRoomSnapshot(placeholder(roomId));
  const force = Boolean(options.forceReloadMessages) || (!wasOpen && hadCache);
  const run = prepareRoom(roomId, force).finally(() => openFlights.delete(roomId));
  openFlights.set(roomId, run);
  return run;
}

/** Marks a window active and most recent; service rooms are checked again. */
export async function activateWindow(roomId: string): Promise<void> {
  if (!markWindowActive(roomId)) return;
  await openFlights.get(roomId)?.catch(() => undefined);
  const room = roomOf(roomId);
  if (!room || !isServiceRoom(room)) return;
  try {
    await checkAndApplyServiceRoom(roomId);
  } catch (error) {
    log.warn('service check on activation failed', { roomId, error: errorText(error) });
  }
  ensureOwnership(roomId);
}

/** Replaces the open set (a restored layout); rooms not open before go through the open flow. */
export function replaceWindows(ids: readonly string[]): Promise<void> {
  const added = replaceOpenSet(ids);
  for (const roomId of added) if (!roomOf(roomId)) upsertRoomSnapshot(placeholder(roomId));
  return Promise.all(
    added.map((roomId) => {
      const run = prepareRoom(roomId, false).finally(() => openFlights.delete(roomId));
      openFlights.set(roomId, run);
      return run.catch(() => undefined);
    }),
  ).then(() => undefined);
}

/** Resolves once no open flow runs. */
export async function whenWindowsSettled(): Promise<void> {
  while (openFlights.size > 0) await Promise.allSettled([...openFlights.values()]);
}
