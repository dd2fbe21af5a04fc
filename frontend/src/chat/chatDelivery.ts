// Real-time chat delivery: the subscriptions the chat store opens on the socket channel, the
// handling of every chat envelope (messages, retracts, read notices, session and room notices)
// and the room previews they leave in the database. Each envelope is handled once, however many
// subscriptions are open; its messages then go to every subscriber.
import { sessionAuthenticated, sessionToken } from '@/api/sessionAccess';
import { useAuthStore } from '@/auth/authStore';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { getDbClient } from '@/db/dbLayer';
import type { DbClient, DbStatement } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import {
  MESSAGE_NAME,
  NOTICE_NAME,
  acknowledgeEnvelope,
  type SocketEnvelope,
} from '@/realtime/socketEnvelope';
import { createCoalescedWriter, type StatementWriter } from '@/realtime/coalescedWriter';
import { useTenantStore } from '@/tenant/tenantStore';
import { setTenantUnread } from '@/tenant/tenantUnread';
import {
  incomingRoomPreviewStatement,
  roomStateStatements,
  setsWholeRoomPreview,
  tenantUnreadStatements,
  type RoomStateChanges,
} from './chatLocal';
import { messageFromServer } from './chatMappers';
import type { ChatRepository } from './chatRepository';
import { bossOwnerId, currentTenantId, ownIds } from './chatScope';
import {
  MESSAGE_STATUSES,
  isServiceRoom,
  type ChatMessage,
  type ChatRoom,
  type MessageStatus,
} from './chatTypes';
import { replacesPreview } from './incoming/eventPatch';
import type { SequenceGap } from './historyGaps';
import { clearStorageFailure, reportStorageFailure } from './storageFailure';
import { nonBlank, parseObject, repeatsLocalStop } from './messageContent';

const log = createLogger('ChatRepository');

export const ROOM_SNAPSHOTS_EVENT = 'lumo:chat-room-snapshots-updated';
export const SIDEBAR_UNREAD_EVENT = 'lumo:sidebar-unread-updated';
export const RAW_MESSAGE_EVENT = 'chat:message';
export const RAW_ACK_EVENT = 'chat:message:ack';

type Raw = Record<string, unknown>;

/** How long the envelopes of a burst that keep coming in may hold back its first run. */
const BURST_SETTLE_MS = 100;
type Handler = (...args: unknown[]) => void;

/** What delivery needs of the socket channel. */
export interface DeliveryChannel {
  /** Every envelope of the channel (each one is acknowledged); answers the unsubscribing. */
  onEveryPush(handler: (envelope: SocketEnvelope) => void): () => void;
  on(event: string, handler: Handler): void;
  off(event: string, handler: Handler): void;
  emit(event: string, ...args: unknown[]): void;
}

export interface MessageAck {
  roomId: string;
  clientMsgId: string;
  serverMsgId?: string;
  status: string;
}

const isMessageEnvelope = (envelope: SocketEnvelope) =>
  envelope.name === MESSAGE_NAME || (envelope.name === NOTICE_NAME && envelope.code === 'Message');
const isMessageCreate = (envelope: SocketEnvelope) =>
  isMessageEnvelope(envelope) && envelope.event === 'Create';

const signedIn = () => sessionAuthenticated() && Boolean(sessionToken());

function roomIdOf(...sources: Array<Raw | null | undefined>): string | undefined {
  for (const source of sources) {
    if (!source) continue;
    for (const key of ['roomId', 'roomID', 'room_id', 'recipientRoomId', 'targetRoomId']) {
      const value = nonBlank(source[key]);
      if (value) return value;
    }
  }
  return undefined;
}

const unreadOf = (...sources: Array<Raw | null | undefined>): Raw | null => {
  for (const source of sources) {
    const unread = source ? parseObject(source.unread) : null;
    if (unread) return unread;
  }
  return null;
};

/** The agent's name as a service event's content gives it. */
const namedAgentOf = (content: Raw): string | undefined =>
  nonBlank(content.acceptorName) ?? nonBlank(content.agentName) ?? nonBlank(content.senderName);

const numberOf = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

const SERVICE_BUTTONS = /開始服務|結束服務/;
function isServiceButtonTemplate(message: ChatMessage): boolean {
  if (message.type !== 'template' || !message.template) return false;
  const titles = [
    message.template.title,
    ...(message.template.actions ?? []).map((a) => String(a.text ?? a.title ?? '')),
  ];
  return titles.some(
    (title) => SERVICE_BUTTONS.test(title) || title.includes('拔幫') || title.includes('拔帮'),
  );
}

/** For each message, whether a later message of its room sets its room row over in full. */
function coveredRoomRows(arrivals: readonly Arrival[]): boolean[] {
  const covered = new Array<boolean>(arrivals.length).fill(false);
  const wholeLater = new Set<string>();
  for (let index = arrivals.length - 1; index >= 0; index -= 1) {
    const { message, unread, keepPreview } = arrivals[index]!;
    if (wholeLater.has(message.roomId)) covered[index] = true;
    if (setsWholeRoomPreview(message, unread, keepPreview)) wholeLater.add(message.roomId);
  }
  return covered;
}

/** A service room's start or stop buttons, shown as a system line. */
const asSystemLine = (message: ChatMessage): ChatMessage => ({
  ...message,
  type: 'system',
  text: '',
  template: undefined,
  sender: 'system',
});

const AGENT_EVENTS = new Set([
  'AgentStart',
  'SessionMakeTransfer',
  'SessionTransfer',
  'TransferComplete',
  'AgentActive',
]);
const STOP_EVENTS = new Set([
  'RobotStop',
  'AgentStop',
  'CustomerStop',
  'Timeout',
  'NoWorkTimeStop',
]);

/** A "Session" notice once its room state is stored and announced. */
export interface SessionNotice {
  roomId: string;
  event: string;
  changes: RoomStateChanges;
}

/** The "Session" notices that arrived together, in arrival order. */
export type SessionNoticeListener = (notices: readonly SessionNotice[]) => void;

const sessionListeners = new Set<SessionNoticeListener>();

/**
 * Listens to applied "Session" notices, given as the runs that arrived together (stored in one
 * transaction and announced once); answers the function that stops.
 */
export function onSessionNotices(listener: SessionNoticeListener): () => void {
  sessionListeners.add(listener);
  return () => sessionListeners.delete(listener);
}

/** A notice of the service flow's AI tools: "AIAssist" suggestions and "Consult" replies. */
export type ServiceAiNoticeListener = (notice: {
  code: string;
  event: string;
  content: Raw;
}) => void;

const serviceAiListeners = new Set<ServiceAiNoticeListener>();
const SERVICE_AI_CODES = new Set(['AIAssist', 'Consult']);

export function onServiceAiNotice(listener: ServiceAiNoticeListener): () => void {
  serviceAiListeners.add(listener);
  return () => serviceAiListeners.delete(listener);
}

export interface ChatDeliveryOptions {
  channel: () => DeliveryChannel;
  repository: () => ChatRepository;
  /** Where the messages of one drain are written together (the account database). */
  db?: () => Promise<DbClient>;
  now?: () => number;
}

/**
 * An envelope waiting for its turn. Message Creates and raw chat messages that wait side by side
 * are stored together, and so are "Session" notices; every other envelope runs alone, in its place.
 */
type QueuedWork =
  | { kind: 'create'; envelope: SocketEnvelope; content: Raw }
  | { kind: 'raw'; payload: unknown }
  | { kind: 'session'; envelope: SocketEnvelope; content: Raw }
  | { kind: 'alone'; run: () => Promise<void> };

/** The entries handled together: messages with messages, session notices with their kind. */
const togetherKind = (work: QueuedWork) => (work.kind === 'raw' ? 'create' : work.kind);

interface Queued {
  work: QueuedWork;
  resolve(): void;
  reject(error: unknown): void;
}

/** A message ready to store, with what it changes on its room. */
interface Arrival {
  message: ChatMessage;
  unread?: number;
  keepPreview: boolean;
  changes?: RoomStateChanges | null;
}

/** A tenant's unread counts as the last message of a drain carried them. */
interface TenantUnread {
  tenantId: string;
  tenantUnread: number;
  messageTab: number;
}

/** A room's subscriber: the room's messages that arrived together, in arrival order. */
export type RoomMessagesListener = (messages: readonly ChatMessage[]) => void;

export class ChatDelivery {
  private readonly all = new Set<(message: ChatMessage) => void>();
  private readonly byRoom = new Map<string, Set<RoomMessagesListener>>();
  private readonly acks = new Map<string, Set<(ack: MessageAck) => void>>();
  private stopEnvelopes: (() => void) | null = null;
  private ackAttached = false;
  private readonly now: () => number;
  private readonly write: StatementWriter;
  private queue: Queued[] = [];
  private draining = false;
  /** The storing of the message runs delivered so far, in order; it never rejects. */
  private stored: Promise<void> = Promise.resolve();

  constructor(private readonly options: ChatDeliveryOptions) {
    this.now = options.now ?? Date.now;
    this.write = createCoalescedWriter(options.db ?? (() => getDbClient()));
  }

  private get repo(): ChatRepository {
    return this.options.repository();
  }

  private readonly onEnvelope = (envelope: SocketEnvelope) => {
    this.handleEnvelope(envelope).catch((error: unknown) =>
      log.error('[ChatRepository] envelope handling failed', { error: String(error) }),
    );
  };

  private readonly onRawMessage = (payload: unknown) => {
    this.handleRawMessage(payload).catch((error: unknown) =>
      log.error('[ChatRepository] chat:message handling failed', { error: String(error) }),
    );
  };

  private readonly onRawAck = (payload: unknown) => {
    this.handleAck(payload).catch((error: unknown) =>
      log.error('[ChatRepository] ack handling failed', { error: String(error) }),
    );
  };

  private listenerCount(): number {
    let count = this.all.size;
    for (const set of this.byRoom.values()) count += set.size;
    return count;
  }

  private attach(): void {
    if (this.stopEnvelopes) return;
    const channel = this.options.channel();
    this.stopEnvelopes = channel.onEveryPush(this.onEnvelope);
    channel.on(RAW_MESSAGE_EVENT, this.onRawMessage);
  }

  private detachIfIdle(): void {
    if (!this.stopEnvelopes || this.listenerCount() > 0) return;
    const channel = this.options.channel();
    this.stopEnvelopes();
    this.stopEnvelopes = null;
    channel.off(RAW_MESSAGE_EVENT, this.onRawMessage);
  }

  subscribeAllRoomMessages(onMessage: (message: ChatMessage) => void): () => void {
    try {
      this.all.add(onMessage);
      this.attach();
    } catch (error) {
      log.error('[ChatRepository] 全域 Socket 訂閱失敗', { error: String(error) });
    }
    return () => {
      try {
        this.all.delete(onMessage);
        this.detachIfIdle();
      } catch (error) {
        log.error('[ChatRepository] Socket 取消訂閱失敗', { error: String(error) });
      }
    };
  }

  /**
   * Subscribes to one room's messages; the messages of a burst come in one call, so that the
   * room's window takes them in one update.
   */
  subscribeRoomMessages(roomId: string, onMessages: RoomMessagesListener): () => void {
    try {
      const set = this.byRoom.get(roomId) ?? new Set();
      set.add(onMessages);
      this.byRoom.set(roomId, set);
      this.attach();
      this.options.channel().emit('chat:room:join', { roomId });
    } catch (error) {
      log.error('[ChatRepository] Socket 訂閱失敗', { roomId, error: String(error) });
    }
    return () => {
      try {
        this.byRoom.get(roomId)?.delete(onMessages);
        if (this.byRoom.get(roomId)?.size === 0) this.byRoom.delete(roomId);
        this.options.channel().emit('chat:room:leave', { roomId });
        this.detachIfIdle();
      } catch (error) {
        log.error('[ChatRepository] Socket 取消訂閱失敗', { roomId, error: String(error) });
      }
    };
  }

  subscribeRoomMessageAcks(roomId: string, onAck: (ack: MessageAck) => void): () => void {
    try {
      const set = this.acks.get(roomId) ?? new Set();
      set.add(onAck);
      this.acks.set(roomId, set);
      if (!this.ackAttached) {
        this.options.channel().on(RAW_ACK_EVENT, this.onRawAck);
        this.ackAttached = true;
      }
    } catch (error) {
      log.error('[ChatRepository] Socket ack 訂閱失敗', { roomId, error: String(error) });
    }
    return () => {
      try {
        this.acks.get(roomId)?.delete(onAck);
        if (this.acks.get(roomId)?.size === 0) this.acks.delete(roomId);
        if (this.acks.size === 0 && this.ackAttached) {
          this.options.channel().off(RAW_ACK_EVENT, this.onRawAck);
          this.ackAttached = false;
        }
      } catch (error) {
        log.error('[ChatRepository] Socket ack 取消訂閱失敗', { roomId, error: String(error) });
      }
    };
  }

  /** Hands the message to every all-rooms subscriber. */
  private deliverToAll(message: ChatMessage): void {
    for (const listener of [...this.all]) {
      try {
        listener(message);
      } catch (error) {
        log.warn('message subscriber failed', { error: String(error) });
      }
    }
  }

  /** Hands each room's subscribers that room's messages, in one call per subscriber. */
  private deliverToRooms(messages: readonly ChatMessage[]): void {
    const byRoom = new Map<string, ChatMessage[]>();
    for (const message of messages) {
      if (!this.byRoom.has(message.roomId)) continue;
      const list = byRoom.get(message.roomId) ?? [];
      list.push(message);
      byRoom.set(message.roomId, list);
    }
    for (const [roomId, list] of byRoom) {
      for (const listener of [...(this.byRoom.get(roomId) ?? [])]) {
        try {
          listener(list);
        } catch (error) {
          log.warn('message subscriber failed', { error: String(error) });
        }
      }
    }
  }

  private deliver(message: ChatMessage): void {
    this.deliverToAll(message);
    this.deliverToRooms([message]);
  }

  private async announce(roomIds: readonly string[]): Promise<void> {
    const ids = [...new Set(roomIds)];
    const found = await this.repo.local.getLocalRooms(ids);
    const rooms = ids.map((id) => found.get(id)).filter((room): room is ChatRoom => !!room);
    if (rooms.length > 0 && typeof window !== 'undefined') {
      window.dispatchEvent(new CustomEvent(ROOM_SNAPSHOTS_EVENT, { detail: { rooms } }));
    }
  }

  /** Delivers, then stores the message and its room preview. */
  private async deliverAndStore(message: ChatMessage): Promise<void> {
    this.deliver(message);
    const [stored] = await this.storeArrivals([{ message, keepPreview: false }]);
    if (stored?.status === 'rejected') throw stored.reason;
  }

  /**
   * Stores the messages in one transaction: each message, its attachment, its room's preview and
   * service state, then the tenants' unread counts. A room row statement that a later message of
   * the room sets over in full is left out of it (a burst to one room writes its row once, not
   * once per message). When the transaction fails, each message is written alone with its own
   * room row statement, so one bad message loses only its own rows.
   */
  private async storeArrivals(
    arrivals: readonly Arrival[],
    tenantUnread: readonly TenantUnread[] = [],
  ): Promise<Array<PromiseSettledResult<void>>> {
    if (arrivals.length === 0 && tenantUnread.length === 0) return [];
    const messages = arrivals.map((arrival) => arrival.message);
    const { groups, patchedIds } = await this.repo.messages.incomingStatements(messages);
    const statementsOf = (index: number, withRoomRow: boolean): DbStatement[] => {
      const arrival = arrivals[index]!;
      return [
        ...(groups[index] ?? []),
        ...(withRoomRow
          ? [incomingRoomPreviewStatement(arrival.message, arrival.unread, arrival.keepPreview)]
          : []),
        ...(arrival.changes ? roomStateStatements(arrival.message.roomId, arrival.changes) : []),
      ];
    };
    const coveredRows = coveredRoomRows(arrivals);
    const tenantStatements = tenantUnread.flatMap((counts) => this.tenantUnreadStatements(counts));
    const alone = () => arrivals.map((_, index) => this.write(statementsOf(index, true)));
    const tenantWrite = () => (tenantStatements.length > 0 ? [this.write(tenantStatements)] : []);
    let writes: Array<Promise<void>>;
    if (coveredRows.some(Boolean)) {
      const together = this.write(
        arrivals.flatMap((_, index) => statementsOf(index, !coveredRows[index])),
      );
      const tenant = tenantWrite();
      const stored = await together.then(() => arrivals.map(() => Promise.resolve()), alone);
      writes = [...stored, ...tenant];
    } else {
      writes = [...alone(), ...tenantWrite()];
    }
    const results = await Promise.allSettled(writes);
    const failed = new Set(
      messages.filter((_, index) => results[index]?.status === 'rejected').map((m) => m.id),
    );
    this.repo.messages.incomingStored(patchedIds.filter((id) => !failed.has(id)));
    return results;
  }

  /** Queues the work behind the envelopes that came before it; answers once it is done. */
  private enqueue(work: QueuedWork): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      this.queue.push({ work, resolve, reject });
      if (!this.draining) this.drainOnceSettled();
    });
  }

  /**
   * Starts draining an idle queue in a task of its own, once a task passed in which no envelope
   * came in (or a burst went on for `BURST_SETTLE_MS`): the envelopes of a burst the socket reads
   * in several parts are one run, rather than its first envelope alone and then the others.
   */
  private drainOnceSettled(): void {
    this.draining = true;
    const since = Date.now();
    let seen = this.queue.length;
    const settle = () => {
      if (this.queue.length > seen && Date.now() - since < BURST_SETTLE_MS) {
        seen = this.queue.length;
        setTimeout(settle, 0);
        return;
      }
      void this.drain();
    };
    setTimeout(settle, 0);
  }

  /** Takes everything queued while the previous turn ran, in arrival order. */
  private async drain(): Promise<void> {
    this.draining = true;
    try {
      while (this.queue.length > 0) {
        const taken = this.queue;
        this.queue = [];
        let together: Queued[] = [];
        for (const entry of taken) {
          const first = together[0];
          if (first && togetherKind(first.work) !== togetherKind(entry.work)) {
            await this.runTogether(together);
            together = [];
          }
          if (entry.work.kind === 'alone') {
            await this.stored;
            await entry.work.run().then(entry.resolve, entry.reject);
          } else together.push(entry);
        }
        await this.runTogether(together);
      }
    } finally {
      this.draining = false;
    }
  }

  /**
   * Session notices run once everything before them is stored. A run of messages is delivered at
   * once and stored behind the runs delivered before it: a burst that the socket hands over in
   * parts is shown part by part while the earlier parts are being written, rather than each part
   * waiting for the writes of the one before.
   */
  private async runTogether(entries: readonly Queued[]): Promise<void> {
    if (entries.length === 0) return;
    if (entries[0]?.work.kind === 'session') {
      await this.stored;
      return this.storeSessions(entries);
    }
    const store = await this.deliverTogether(entries);
    this.stored = this.stored
      .then(store)
      .catch((error: unknown) =>
        log.error('[ChatRepository] message store failed', { error: String(error) }),
      );
  }

  /**
   * Messages that waited side by side: delivered in order; answers the step that stores them in
   * one transaction (never rejecting: it settles every entry). The delivery loop awaits nothing
   * for plain messages, so that the screens render once for all of them rather than once per
   * message; a room's own subscribers (its open window) get the room's messages in one call, so
   * that the window takes them in one update.
   */
  private async deliverTogether(entries: readonly Queued[]): Promise<() => Promise<void>> {
    // The stored rooms turn a service room's start and stop buttons into a system line, before
    // the message is shown, and decide which messages leave the preview alone, when they are
    // stored. They are read while the messages go out: only such a button waits for them.
    const roomsRead: Promise<{ rooms: Map<string, ChatRoom> } | { error: unknown }> =
      this.repo.local
        .getLocalRooms(
          entries.flatMap((entry) => {
            const roomId =
              entry.work.kind === 'create'
                ? this.createRoomId(entry.work.envelope, entry.work.content)
                : undefined;
            return roomId ? [roomId] : [];
          }),
        )
        .then(
          (rooms) => ({ rooms }),
          (error: unknown) => ({ error }),
        );
    let pending: Array<{ entry: Queued; arrival: Arrival }> = [];
    // delivered to the all-rooms subscribers, not yet to the rooms' own
    let forRooms: ChatMessage[] = [];
    const deliverForRooms = () => {
      const messages = forRooms;
      forRooms = [];
      if (messages.length > 0) this.deliverToRooms(messages);
    };
    const finished: Queued[] = [];
    const unreadByTenant = new Map<string, TenantUnread>();
    const announced = new Set<string>();
    // never throws: each waiting entry is settled or finished
    const flush = async () => {
      deliverForRooms();
      const batch = pending;
      pending = [];
      const tenants = [...unreadByTenant.values()];
      unreadByTenant.clear();
      const read = await roomsRead;
      if ('error' in read) {
        for (const { entry } of batch) entry.reject(read.error);
        return;
      }
      const own = ownIds();
      for (const { entry, arrival } of batch) {
        const room = read.rooms.get(arrival.message.roomId);
        if (entry.work.kind === 'create' && room)
          arrival.keepPreview = !replacesPreview(arrival.message, room, own);
      }
      for (const counts of tenants) this.publishTenantUnreadToStores(counts);
      let results: Array<PromiseSettledResult<void>>;
      try {
        results = await this.storeArrivals(
          batch.map((item) => item.arrival),
          tenants,
        );
      } catch (error) {
        for (const { entry } of batch) entry.reject(error);
        return;
      }
      batch.forEach(({ entry }, index) => {
        const result = results[index];
        if (result?.status === 'rejected') entry.reject(result.reason);
        else finished.push(entry);
      });
      const tenantWrite = results[batch.length];
      if (tenantWrite?.status === 'rejected')
        log.error('[ChatRepository] tenant unread snapshot not stored', {
          error: String(tenantWrite.reason),
        });
      for (const counts of tenants) this.announceSidebarUnread(counts);
    };
    for (const entry of entries) {
      try {
        const prepared =
          entry.work.kind === 'create'
            ? this.arrivalOfCreate(entry.work.envelope, entry.work.content)
            : entry.work.kind === 'raw'
              ? this.arrivalOfRaw(entry.work.payload)
              : null;
        if (!prepared) {
          finished.push(entry);
          continue;
        }
        const { arrival, unread } = prepared;
        if (isServiceButtonTemplate(arrival.message)) {
          const read = await roomsRead;
          if ('error' in read) {
            entry.reject(read.error);
            continue;
          }
          const room = read.rooms.get(arrival.message.roomId);
          if (room && isServiceRoom(room)) arrival.message = asSystemLine(arrival.message);
        }
        if (arrival.message.event?.eventName === 'AgentStop') {
          // the repeat check reads the room's latest messages: the earlier ones go in first
          await this.stored;
          if (pending.length > 0) await flush();
          const recent = await this.repo.messages.listRoomMessages(arrival.message.roomId, {
            pageSize: 20,
          });
          if (repeatsLocalStop(arrival.message, recent)) {
            finished.push(entry);
            continue;
          }
        }
        this.deliverToAll(arrival.message);
        forRooms.push(arrival.message);
        const eventName = arrival.message.event?.eventName;
        if (eventName && entry.work.kind === 'create') {
          arrival.changes = await this.stateOfEvent(
            eventName,
            { ...(arrival.message.structuredContent ?? {}), senderId: arrival.message.senderId },
            arrival.message.createdAt,
          );
        }
        const counts = unread ? this.tenantUnreadOf(unread) : null;
        if (counts) unreadByTenant.set(counts.tenantId, counts);
        pending.push({ entry, arrival });
        announced.add(arrival.message.roomId);
      } catch (error) {
        entry.reject(error);
      }
    }
    deliverForRooms();
    return async () => {
      if (pending.length > 0 || unreadByTenant.size > 0) await flush();
      try {
        await this.announce([...announced]);
        for (const entry of finished) entry.resolve();
      } catch (error) {
        for (const entry of finished) entry.reject(error);
      }
    };
  }

  async handleEnvelope(envelope: SocketEnvelope): Promise<void> {
    if (!envelope || typeof envelope !== 'object') {
      log.warn('unreadable envelope dropped');
      return;
    }
    const tenant = currentTenantId();
    if (envelope.tenantId && tenant && envelope.tenantId !== tenant) {
      acknowledgeEnvelope(envelope);
      log.info('envelope of another tenant ignored', {
        code: envelope.code,
        event: envelope.event,
      });
      return;
    }
    // The platform takes an acknowledged envelope as kept: what this repository stores is
    // acknowledged once it is stored; an envelope whose storing failed stays unacknowledged.
    const handled = this.handlingOf(envelope);
    if (!handled) {
      acknowledgeEnvelope(envelope);
      return;
    }
    try {
      await handled;
    } catch (error) {
      // a message run fails only on the account database (a notice may fail on the network)
      if (isMessageCreate(envelope)) {
        const content = parseObject(envelope.content) ?? {};
        const sequence = (parseObject(content.message) ?? content).sequence;
        reportStorageFailure(
          error,
          this.createRoomId(envelope, content),
          typeof sequence === 'number' && Number.isFinite(sequence) ? sequence : undefined,
        );
      }
      throw error;
    }
    const refused = clearStorageFailure();
    acknowledgeEnvelope(envelope);
    if (Object.keys(refused).length > 0) void this.repairRefused(refused);
  }

  /**
   * The database stores again: the messages it refused (never acknowledged, and kept by the
   * platform) are fetched from the server: the run of their sequences, else the room's newest
   * page and the hole below it.
   */
  private async repairRefused(
    refused: Readonly<Record<string, SequenceGap | null>>,
  ): Promise<void> {
    if (!signedIn()) return;
    for (const [roomId, run] of Object.entries(refused)) {
      try {
        if (run) await this.repo.fetchRun(roomId, run);
        else await this.repo.listRoomMessages(roomId);
      } catch (error) {
        log.warn('refused messages not repaired', { roomId, error: String(error) });
      }
    }
  }

  /** The handling of an envelope, settled once what it changes is stored; null for another's. */
  private handlingOf(envelope: SocketEnvelope): Promise<void> | null {
    const content = parseObject(envelope.content) ?? {};
    const isMessage = isMessageEnvelope(envelope);
    if (envelope.name === NOTICE_NAME && SERVICE_AI_CODES.has(envelope.code)) {
      const notice = { code: envelope.code, event: envelope.event, content };
      for (const listener of serviceAiListeners) listener(notice);
      return null;
    }
    if (isMessageCreate(envelope)) return this.enqueue({ kind: 'create', envelope, content });
    if (envelope.name === NOTICE_NAME && envelope.code === 'Session')
      return this.enqueue({ kind: 'session', envelope, content });
    const run = this.handlerOf(envelope, content, isMessage);
    return run ? this.enqueue({ kind: 'alone', run }) : null;
  }

  /** The handler of an envelope other than a message Create, or null for one we do not handle. */
  private handlerOf(
    envelope: SocketEnvelope,
    content: Raw,
    isMessage: boolean,
  ): (() => Promise<void>) | null {
    if (envelope.name === NOTICE_NAME && envelope.code === 'Room' && envelope.event === 'Dismiss')
      return () => this.onDismiss(content);
    if (envelope.name === NOTICE_NAME && envelope.code === 'Contact' && envelope.event === 'Merge')
      return () => this.onMerge(content);
    if (isMessage && envelope.event === 'Retract') return () => this.onRetract(envelope, content);
    if (
      envelope.name === NOTICE_NAME &&
      envelope.code === 'Message' &&
      (envelope.event === 'Read' || envelope.event === 'Received')
    ) {
      const event = envelope.event;
      return () => this.onReadNotice(event, content);
    }
    return null;
  }

  /** Fetches, when signed in, the snapshots of the rooms whose stored copy wants one. */
  private async ensureSnapshots(roomIds: readonly string[]): Promise<void> {
    if (!signedIn()) return;
    const wanted = await this.repo.local.roomsWantingSnapshot(roomIds);
    if (wanted.length > 0) await this.repo.fetchRoomSnapshots(wanted);
  }

  /** The agent named by a service event's content: acceptor, else agent, else sender. */
  private static agentOf(event: string, content: Raw): string | undefined {
    if (AGENT_EVENTS.has(event))
      return (
        nonBlank(content.acceptorId) ?? nonBlank(content.agentId) ?? nonBlank(content.senderId)
      );
    return undefined;
  }

  /** The names of the agents the events' contents name by id only, from the employee directory. */
  private async agentNames(
    events: ReadonlyArray<{ event: string; content: Raw }>,
  ): Promise<ReadonlyMap<string, string>> {
    const ids = events.flatMap(({ event, content }) => {
      const agentId = ChatDelivery.agentOf(event, content);
      return agentId && !namedAgentOf(content) ? [agentId] : [];
    });
    return ids.length > 0 ? this.repo.employeeNames(ids) : new Map();
  }

  /** The room state a service event sets; null for an event that sets none. */
  private async stateOfEvent(
    event: string,
    content: Raw,
    time?: number,
  ): Promise<RoomStateChanges | null> {
    return this.stateWithNames(event, content, time, await this.agentNames([{ event, content }]));
  }

  private stateWithNames(
    event: string,
    content: Raw,
    time: number | undefined,
    names: ReadonlyMap<string, string>,
  ): RoomStateChanges | null {
    const sessionId = nonBlank(content.sessionId) ?? null;
    if (AGENT_EVENTS.has(event)) {
      const agentId = ChatDelivery.agentOf(event, content);
      return {
        status: 'serving',
        sessionStatus: 'AgentActive',
        sessionId,
        agentId: agentId ?? null,
        agentName: namedAgentOf(content) ?? (agentId ? names.get(agentId) : undefined) ?? null,
        serviceStartedAt: numberOf(content.serviceTime) ?? time ?? this.now(),
        sponsorId: null,
        isTransfer: false,
      };
    }
    if (event === 'DistributeActive') {
      return {
        status: 'serving',
        sessionStatus: 'DistributeActive',
        sessionId,
        agentId: null,
        agentName: null,
        serviceStartedAt: null,
      };
    }
    if (event === 'TransferStart') {
      return {
        sessionStatus: 'AgentActive',
        agentId: nonBlank(content.agentId) ?? null,
        sponsorId: nonBlank(content.sponsorId) ?? nonBlank(content.senderId) ?? null,
        isTransfer: true,
        transferReason: nonBlank(content.reason) ?? null,
      };
    }
    if (event === 'TransferCancel')
      return { sponsorId: null, isTransfer: false, transferReason: null };
    if (event === 'RobotActive')
      return {
        status: 'robot_serving',
        sessionStatus: 'RobotActive',
        agentId: null,
        agentName: null,
      };
    if (STOP_EVENTS.has(event))
      return { status: 'completed', sessionStatus: event, agentId: null, agentName: null };
    return null;
  }

  /**
   * "Session" notices that waited side by side, in order: the missing room snapshots fetched,
   * every room state written in one transaction, a room's notices as one update of its row (a
   * failing room alone loses its own), the rooms announced once and the listeners told once.
   */
  private async storeSessions(entries: readonly Queued[]): Promise<void> {
    const notices: Array<{
      entry: Queued;
      roomId: string;
      event: string;
      envelope: SocketEnvelope;
      content: Raw;
    }> = [];
    for (const entry of entries) {
      if (entry.work.kind !== 'session') continue;
      const { envelope, content } = entry.work;
      const event = ['TransferStart', 'TransferCancel', 'TransferComplete'].includes(envelope.event)
        ? envelope.event
        : (nonBlank(content.status) ?? envelope.event);
      const roomId =
        nonBlank(content.roomId) ?? nonBlank(content.fromId) ?? nonBlank(content.customerRoomId);
      if (!roomId) {
        log.warn('session notice without a room dropped', { event });
        entry.resolve();
        continue;
      }
      notices.push({ entry, roomId, event, envelope, content });
    }
    if (notices.length === 0) return;
    let names: ReadonlyMap<string, string>;
    try {
      await this.ensureSnapshots(notices.map((notice) => notice.roomId));
      names = await this.agentNames(notices);
    } catch (error) {
      for (const { entry } of notices) entry.reject(error);
      return;
    }
    const applied: Array<{ entry: Queued; notice: SessionNotice }> = [];
    // a room's notices set columns in turn: their changes in order are one update of its row
    const byRoom = new Map<string, RoomStateChanges>();
    for (const { entry, roomId, event, envelope, content } of notices) {
      const changes = this.stateWithNames(event, content, envelope.eventTime, names);
      if (!changes) {
        log.info('session notice of an unknown status ignored', { event });
        entry.resolve();
        continue;
      }
      byRoom.set(roomId, { ...byRoom.get(roomId), ...changes });
      applied.push({ entry, notice: { roomId, event, changes } });
    }
    const writes = new Map(
      [...byRoom].map(([roomId, changes]) => [
        roomId,
        this.write(roomStateStatements(roomId, changes)),
      ]),
    );
    const results = await Promise.allSettled(
      applied.map(({ notice }) => writes.get(notice.roomId)),
    );
    const stored = applied.filter(({ entry }, index) => {
      const result = results[index];
      if (result?.status !== 'rejected') return true;
      entry.reject(result.reason);
      return false;
    });
    if (stored.length === 0) return;
    try {
      await this.announce(stored.map(({ notice }) => notice.roomId));
    } catch (error) {
      for (const { entry } of stored) entry.reject(error);
      return;
    }
    const told = stored.map(({ notice }) => notice);
    for (const listener of sessionListeners) {
      try {
        listener(told);
      } catch (error) {
        log.warn('session notice listener failed', { error: String(error) });
      }
    }
    for (const { entry } of stored) entry.resolve();
  }

  private async onDismiss(content: Raw): Promise<void> {
    const roomId = roomIdOf(content);
    if (!roomId) return;
    const now = this.now();
    const message: ChatMessage = {
      id: `room-dismiss-${roomId}-${now}`,
      roomId,
      sender: 'system',
      senderName: '系統',
      type: 'event',
      text: '群組已解散',
      event: { eventName: 'RoomDismiss', text: '群組已解散' },
      createdAt: now,
      status: 'sent',
    };
    await this.deliverAndStore(message);
    await this.repo.local.markRoomDeleted(roomId);
    await this.announce([roomId]);
  }

  private async onMerge(content: Raw): Promise<void> {
    const affected = parseObject(content.affectedIds) ?? {};
    const sources = Array.isArray(affected.sourceRoomIds)
      ? affected.sourceRoomIds.filter((id): id is string => typeof id === 'string')
      : [];
    const map = parseObject(affected.sourceToTargetRoomIds) ?? {};
    const ids = new Set<string>([
      ...sources,
      ...Object.values(map).filter((id): id is string => typeof id === 'string'),
    ]);
    for (const source of sources) {
      const snapshot = await this.repo.fetchRoomSnapshot(source);
      if (snapshot?.mergeTargetRoomId) ids.add(snapshot.mergeTargetRoomId);
    }
    for (const id of ids) if (!sources.includes(id)) await this.repo.fetchRoomSnapshot(id);
    await this.announce([...ids]);
    sendDataSyncComplete();
  }

  /** A team room named by one of the tenant ids, for messages that name no room. */
  private teamRoomOf(tenantIds: Array<string | undefined>): string | undefined {
    const info = useTenantStore.getState().context?.currentTenantInfo;
    const team = info?.bossServiceNumber?.memberRoomId;
    if (team && tenantIds.some((id) => id && id === info?.id)) return team;
    return undefined;
  }

  /** The room of a Create: the one it names, else the team room its tenant names. */
  private createRoomId(envelope: SocketEnvelope, content: Raw): string | undefined {
    const raw = parseObject(content.message) ?? content;
    return (
      roomIdOf(raw, content) ??
      this.teamRoomOf([nonBlank(raw.tenantId), nonBlank(content.tenantId), envelope.tenantId])
    );
  }

  /**
   * A Create's message as it is stored, with its room's unread; null when it is dropped. What
   * the stored room decides (a service room's buttons, a preview left alone) is not in it yet.
   */
  private arrivalOfCreate(
    envelope: SocketEnvelope,
    content: Raw,
  ): { arrival: Arrival; unread: Raw | null } | null {
    const raw = parseObject(content.message) ?? content;
    const roomId = this.createRoomId(envelope, content);
    if (!roomId) {
      log.warn('message without a room dropped');
      return null;
    }
    const id = nonBlank(raw.id) ?? nonBlank(raw.messageId) ?? `msg-${roomId}-${this.now()}`;
    const mapped = messageFromServer(
      { ...raw, id, roomId },
      { bossOwnerId: bossOwnerId(), now: this.now() },
    );
    if (!mapped) return null;
    let message = mapped;
    const mine =
      raw.isMine === true || (message.senderId !== undefined && ownIds().has(message.senderId));
    if (mine) message = { ...message, sender: 'me' };
    if (message.type === 'event' && !message.event?.eventName.startsWith('Call'))
      message = { ...message, sender: 'system' };
    const unread = unreadOf(content, raw);
    const roomUnread = numberOf(unread?.roomUnreadCount);
    if (roomUnread !== undefined) message = { ...message, roomUnreadCount: roomUnread };
    return { arrival: { message, unread: roomUnread, keepPreview: false }, unread };
  }

  /** The tenant and its counts a Create's unread snapshot names, or null without a tenant. */
  private tenantUnreadOf(unread: Raw): TenantUnread | null {
    const service = numberOf(unread.serviceUnreadCount) ?? 0;
    const group = numberOf(unread.lineGroupUnreadCount) ?? 0;
    const system = numberOf(unread.systemUnreadCount) ?? 0;
    const messageTab = service + group + system;
    const tenantUnread = numberOf(unread.tenantUnreadCount) ?? messageTab;
    const tenantId = nonBlank(unread.tenantId) ?? currentTenantId();
    return tenantId ? { tenantId, tenantUnread, messageTab } : null;
  }

  /** The tenant's unread count in the tenant context and the signed-in session. */
  private publishTenantUnreadToStores({ tenantId, tenantUnread }: TenantUnread): void {
    setTenantUnread(tenantId, tenantUnread);
  }

  /** The stored copies of the tenant's unread count, for the signed-in account. */
  private tenantUnreadStatements({ tenantId, tenantUnread }: TenantUnread): DbStatement[] {
    const auth = useAuthStore.getState();
    const accountId = auth.authContext?.account.id ?? auth.user?.id;
    if (!accountId) return [];
    const info = useTenantStore.getState().context?.currentTenantInfo ?? null;
    return tenantUnreadStatements(accountId, tenantId, tenantUnread, info as unknown as Raw | null);
  }

  private announceSidebarUnread({ tenantId, messageTab }: TenantUnread): void {
    if (typeof window === 'undefined') return;
    window.dispatchEvent(
      new CustomEvent(SIDEBAR_UNREAD_EVENT, {
        detail: { tenantId, navId: 'messages', unreadCount: messageTab },
      }),
    );
  }

  private async onRetract(envelope: SocketEnvelope, content: Raw): Promise<void> {
    const raw = parseObject(content.message) ?? content;
    const roomId = roomIdOf(raw, content);
    const targetId =
      nonBlank(raw.retractMessageId) ??
      nonBlank(raw.targetMessageId) ??
      nonBlank(raw.messageId) ??
      nonBlank(raw.id);
    if (!roomId || !targetId) {
      log.warn('retract without a room or message dropped');
      return;
    }
    if (envelope.name === MESSAGE_NAME) {
      const now = this.now();
      const who = nonBlank(raw.senderName);
      await this.deliverAndStore({
        id: `retract-${targetId}-${now}`,
        roomId,
        sender: 'system',
        senderName: who,
        senderId: nonBlank(raw.senderId),
        type: 'event',
        text: '已收回訊息',
        event: { eventName: 'MessageRetract', text: '已收回訊息' },
        createdAt: numberOf(raw.sendTime) ?? now,
        status: 'sent',
      });
    }
    await this.repo.messages.recallMessage(roomId, targetId);
    await this.announce([roomId]);
  }

  private async onReadNotice(event: 'Read' | 'Received', content: Raw): Promise<void> {
    const roomId = roomIdOf(content);
    if (!roomId) return;
    const memberId = nonBlank(content.memberId) ?? nonBlank(content.senderId);
    const read = numberOf(content.lastReadSequence);
    const received = numberOf(content.lastReceivedSequence);
    if (memberId && read !== undefined)
      await this.repo.local.updateMemberSequence(roomId, memberId, 'read', read);
    if (memberId && received !== undefined)
      await this.repo.local.updateMemberSequence(roomId, memberId, 'received', received);
    if (event === 'Read') {
      await this.repo.messages.markRoomMessagesRead(roomId);
      await this.repo.local.markRoomAsRead(roomId);
    } else {
      await this.repo.messages.markRoomMessagesReceived(roomId);
    }
    await this.announce([roomId]);
  }

  async handleRawMessage(payload: unknown): Promise<void> {
    return this.enqueue({ kind: 'raw', payload });
  }

  /** A raw chat message as it is stored; null when it is unreadable or of another tenant. */
  private arrivalOfRaw(payload: unknown): { arrival: Arrival; unread: null } | null {
    const record = parseObject(payload);
    const roomId = record ? nonBlank(record.roomId) : undefined;
    const inner = record ? parseObject(record.message) : null;
    if (!record || !roomId || !inner) {
      log.warn('unreadable chat:message dropped');
      return null;
    }
    const tenant = nonBlank(record.tenantId) ?? nonBlank(inner.tenantId);
    const current = currentTenantId();
    if (tenant && current && tenant !== current) return null;
    const id = nonBlank(record.serverMsgId) ?? nonBlank(inner.id) ?? `msg-${roomId}-${this.now()}`;
    const mapped = messageFromServer(
      {
        id,
        roomId,
        tenantId: tenant,
        content: inner.content,
        senderName: inner.senderName,
        senderId: inner.senderId,
        sourceType: inner.sourceType,
        sendTime: inner.timestamp,
        type: 'Text',
      },
      { bossOwnerId: bossOwnerId(), now: this.now() },
    );
    if (!mapped) return null;
    const message: ChatMessage = {
      ...mapped,
      sender: inner.isMine === true ? 'me' : mapped.sender,
      senderAvatar: nonBlank(inner.senderAvatar),
    };
    return { arrival: { message, keepPreview: false }, unread: null };
  }

  async handleAck(payload: unknown): Promise<void> {
    const record = parseObject(payload);
    const roomId = record ? nonBlank(record.roomId) : undefined;
    const clientMsgId = record ? nonBlank(record.clientMsgId) : undefined;
    const status = record ? nonBlank(record.status) : undefined;
    if (!record || !roomId || !clientMsgId || !status) {
      log.warn('unreadable chat:message:ack dropped');
      return;
    }
    const ack: MessageAck = {
      roomId,
      clientMsgId,
      status,
      serverMsgId: nonBlank(record.serverMsgId),
    };
    for (const listener of this.acks.get(roomId) ?? []) listener(ack);
    if (MESSAGE_STATUSES.has(status as MessageStatus)) {
      await this.repo.messages.updateMessageStatus(clientMsgId, status as MessageStatus);
    } else {
      log.warn('ack with an unknown status not stored', { status });
    }
  }
}
