// Real-time chat delivery: the subscriptions the chat store opens on the socket channel, and the
// router that hands every chat envelope to its family's handler (message Creates and raw chat
// messages, other message notices, session notices, room notices, service AI notices) in arrival
// order. Each envelope is handled once, however many subscriptions are open; its messages then go
// to every subscriber.
import { getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { createRunningWork } from '@/lib/runningWork';
import {
  MESSAGE_NAME,
  NOTICE_NAME,
  acknowledgeEnvelope,
  type SocketEnvelope,
} from '@/realtime/socketEnvelope';
import { createCoalescedWriter, type StatementWriter } from '@/realtime/coalescedWriter';
import { isPush } from '@/realtime/pushCatalogue';
import { sessionGuard } from '@/session/accountSession';
import { unreadReportTicket } from '@/tenant/tenantUnread';
import type { ChatRepository } from './chatRepository';
import { currentTenantId } from './chatScope';
import { MESSAGE_STATUSES, type ChatMessage, type MessageStatus } from './chatTypes';
import type { SequenceGap } from './historyGaps';
import { clearStorageFailure, reportStorageFailure } from './storageFailure';
import { nonBlank, parseObject } from './messageContent';
import {
  signedIn,
  type DeliveryContext,
  type Queued,
  type QueuedWork,
  type Raw,
} from './delivery/deliveryBase';
import { createRoomId, deliverTogether } from './delivery/messageEnvelopes';
import { onReadNotice, onRetract } from './delivery/messageNotices';
import { onDismiss, onMerge } from './delivery/roomNotices';
import { isServiceAiNotice, tellServiceAi } from './delivery/serviceAiNotices';
import { storeSessions } from './delivery/sessionNotices';

const log = createLogger('ChatRepository');

export const RAW_MESSAGE_EVENT = 'chat:message';
export const RAW_ACK_EVENT = 'chat:message:ack';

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

export interface ChatDeliveryOptions {
  channel: () => DeliveryChannel;
  repository: () => ChatRepository;
  /** Where the messages of one drain are written together (the account database). */
  db?: () => Promise<DbClient>;
  now?: () => number;
}

/** The entries handled together: messages with messages, session notices with their kind. */
const togetherKind = (work: QueuedWork) => (work.kind === 'raw' ? 'create' : work.kind);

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
    this.context = {
      get repo() {
        return options.repository();
      },
      now: () => this.now(),
      write: (statements) => this.write(statements),
      deliver: (message) => {
        this.deliverToAll(message);
        this.deliverToRooms([message]);
      },
      deliverToAll: (message) => this.deliverToAll(message),
      deliverToRooms: (messages) => this.deliverToRooms(messages),
      stored: () => this.stored,
    };
  }

  private get repo(): ChatRepository {
    return this.options.repository();
  }

  /** What the envelope families' handlers use of this delivery. */
  private readonly context: DeliveryContext;

  /** The handling of what the channel handed over, until it has settled. */
  private readonly handling = createRunningWork();

  private readonly onEnvelope = (envelope: SocketEnvelope) => {
    void this.handling.track(
      this.handleEnvelope(envelope).catch((error: unknown) =>
        log.error('[ChatRepository] envelope handling failed', { error: String(error) }),
      ),
    );
  };

  private readonly onRawMessage = (payload: unknown) => {
    void this.handling.track(
      this.handleRawMessage(payload).catch((error: unknown) =>
        log.error('[ChatRepository] chat:message handling failed', { error: String(error) }),
      ),
    );
  };

  private readonly onRawAck = (payload: unknown) => {
    void this.handling.track(
      this.handleAck(payload).catch((error: unknown) =>
        log.error('[ChatRepository] ack handling failed', { error: String(error) }),
      ),
    );
  };

  /**
   * Resolves once every envelope, raw message and acknowledgement the channel handed over so far
   * is handled: stored, acknowledged, and refused messages fetched again.
   */
  whenIdle(): Promise<void> {
    return this.handling.whenIdle();
  }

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

  /** Queues the work behind the envelopes that came before it; answers once it is done. */
  private enqueue(work: QueuedWork): Promise<void> {
    // the envelopes of an account are stored only while it is signed in
    const stillCurrent = sessionGuard(['sign-out']);
    return new Promise<void>((resolve, reject) => {
      this.queue.push({ work, resolve, reject, stillCurrent });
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

  /**
   * Takes what was queued for the signed-in account, in arrival order. What an account that has
   * signed out left is let go unstored and unacknowledged: the server keeps it for that account.
   */
  private takeQueued(): Queued[] {
    const taken = this.queue;
    this.queue = [];
    const current = taken.filter((entry) => entry.stillCurrent());
    if (current.length === taken.length) return taken;
    for (const entry of taken) if (!entry.stillCurrent()) entry.resolve();
    log.info('envelopes of a signed-out account dropped', {
      dropped: taken.length - current.length,
    });
    return current;
  }

  /** Takes everything queued while the previous turn ran, in arrival order. */
  private async drain(): Promise<void> {
    this.draining = true;
    try {
      while (this.queue.length > 0) {
        const taken = this.takeQueued();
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
      return storeSessions(this.context, entries);
    }
    const store = await deliverTogether(this.context, entries);
    this.stored = this.stored
      .then(store)
      .catch((error: unknown) =>
        log.error('[ChatRepository] message store failed', { error: String(error) }),
      );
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
    const stillCurrent = sessionGuard(['sign-out']);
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
          createRoomId(envelope, content),
          typeof sequence === 'number' && Number.isFinite(sequence) ? sequence : undefined,
        );
      }
      throw error;
    }
    // dropped with the account's session: neither stored nor acknowledged
    if (!stillCurrent()) return;
    const refused = clearStorageFailure();
    acknowledgeEnvelope(envelope);
    if (Object.keys(refused).length > 0) void this.handling.track(this.repairRefused(refused));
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
    if (isServiceAiNotice(envelope)) {
      tellServiceAi(envelope, content);
      return null;
    }
    if (isMessageCreate(envelope))
      return this.enqueue({ kind: 'create', envelope, content, reported: unreadReportTicket() });
    if (isPush('session', envelope)) return this.enqueue({ kind: 'session', envelope, content });
    const run = this.handlerOf(envelope, content, isMessage);
    return run ? this.enqueue({ kind: 'alone', run }) : null;
  }

  /** The handler of an envelope other than a message Create, or null for one we do not handle. */
  private handlerOf(
    envelope: SocketEnvelope,
    content: Raw,
    isMessage: boolean,
  ): (() => Promise<void>) | null {
    if (isPush('roomDismiss', envelope)) return () => onDismiss(this.context, content);
    if (isPush('contactMerge', envelope)) return () => onMerge(this.context, content);
    if (isMessage && envelope.event === 'Retract')
      return () => onRetract(this.context, envelope, content);
    if (isPush('messageRead', envelope)) return () => onReadNotice(this.context, 'Read', content);
    if (isPush('messageReceived', envelope))
      return () => onReadNotice(this.context, 'Received', content);
    return null;
  }

  async handleRawMessage(payload: unknown): Promise<void> {
    return this.enqueue({ kind: 'raw', payload });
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
