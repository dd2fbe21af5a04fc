// Real-time chat delivery: the subscriptions the chat store opens on the socket channel, the
// handling of every chat envelope (messages, retracts, read notices, session and room notices)
// and the room previews they leave in the database. Each envelope is handled once, however many
// subscriptions are open; its messages then go to every subscriber.
import { sessionAuthenticated, sessionToken } from '@/api/sessionAccess';
import { useAuthStore } from '@/auth/authStore';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { createLogger } from '@/lib/logger';
import {
  MESSAGE_NAME,
  NOTICE_NAME,
  acknowledgeEnvelope,
  type SocketEnvelope,
} from '@/realtime/socketEnvelope';
import { SOCKET_MESSAGE } from '@/realtime/socketClient';
import { useTenantStore } from '@/tenant/tenantStore';
import type { RoomStateChanges } from './chatLocal';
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
import { nonBlank, parseObject, repeatsLocalStop } from './messageContent';

const log = createLogger('ChatRepository');

export const ROOM_SNAPSHOTS_EVENT = 'lumo:chat-room-snapshots-updated';
export const SIDEBAR_UNREAD_EVENT = 'lumo:sidebar-unread-updated';
export const RAW_MESSAGE_EVENT = 'chat:message';
export const RAW_ACK_EVENT = 'chat:message:ack';

type Raw = Record<string, unknown>;
type Handler = (...args: unknown[]) => void;

/** What delivery needs of the socket channel. */
export interface DeliveryChannel {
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
export type SessionNoticeListener = (notice: {
  roomId: string;
  event: string;
  changes: RoomStateChanges;
}) => void;

const sessionListeners = new Set<SessionNoticeListener>();

/** Listens to applied "Session" notices; answers the function that stops. */
export function onSessionNotice(listener: SessionNoticeListener): () => void {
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
  now?: () => number;
}

export class ChatDelivery {
  private readonly all = new Set<(message: ChatMessage) => void>();
  private readonly byRoom = new Map<string, Set<(message: ChatMessage) => void>>();
  private readonly acks = new Map<string, Set<(ack: MessageAck) => void>>();
  private attached = false;
  private ackAttached = false;
  private readonly now: () => number;

  constructor(private readonly options: ChatDeliveryOptions) {
    this.now = options.now ?? Date.now;
  }

  private get repo(): ChatRepository {
    return this.options.repository();
  }

  private readonly onEnvelope = (envelope: unknown) => {
    this.handleEnvelope(envelope as SocketEnvelope).catch((error: unknown) =>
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
    if (this.attached) return;
    const channel = this.options.channel();
    channel.on(SOCKET_MESSAGE, this.onEnvelope);
    channel.on(RAW_MESSAGE_EVENT, this.onRawMessage);
    this.attached = true;
  }

  private detachIfIdle(): void {
    if (!this.attached || this.listenerCount() > 0) return;
    const channel = this.options.channel();
    channel.off(SOCKET_MESSAGE, this.onEnvelope);
    channel.off(RAW_MESSAGE_EVENT, this.onRawMessage);
    this.attached = false;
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

  subscribeRoomMessages(roomId: string, onMessage: (message: ChatMessage) => void): () => void {
    try {
      const set = this.byRoom.get(roomId) ?? new Set();
      set.add(onMessage);
      this.byRoom.set(roomId, set);
      this.attach();
      this.options.channel().emit('chat:room:join', { roomId });
    } catch (error) {
      log.error('[ChatRepository] Socket 訂閱失敗', { roomId, error: String(error) });
    }
    return () => {
      try {
        this.byRoom.get(roomId)?.delete(onMessage);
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

  private deliver(message: ChatMessage): void {
    for (const listener of [...this.all, ...(this.byRoom.get(message.roomId) ?? [])]) {
      try {
        listener(message);
      } catch (error) {
        log.warn('message subscriber failed', { error: String(error) });
      }
    }
  }

  private async announce(roomIds: readonly string[]): Promise<void> {
    const rooms: ChatRoom[] = [];
    for (const id of new Set(roomIds)) {
      const room = await this.repo.local.getLocalRoom(id);
      if (room) rooms.push(room);
    }
    if (rooms.length > 0 && typeof window !== 'undefined') {
      window.dispatchEvent(new CustomEvent(ROOM_SNAPSHOTS_EVENT, { detail: { rooms } }));
    }
  }

  /** Delivers, then stores the message and its room preview. */
  private async deliverAndStore(
    message: ChatMessage,
    unread?: number,
    room?: ChatRoom | null,
  ): Promise<void> {
    this.deliver(message);
    await this.repo.messages.saveIncomingMessage(message);
    const keepPreview = room ? !replacesPreview(message, room, ownIds()) : false;
    await this.repo.local.updateIncomingRoomPreview(message, unread, keepPreview);
  }

  async handleEnvelope(envelope: SocketEnvelope): Promise<void> {
    if (!envelope || typeof envelope !== 'object') {
      log.warn('unreadable envelope dropped');
      return;
    }
    acknowledgeEnvelope(envelope);
    const tenant = currentTenantId();
    if (envelope.tenantId && tenant && envelope.tenantId !== tenant) {
      log.info('envelope of another tenant ignored', {
        code: envelope.code,
        event: envelope.event,
      });
      return;
    }
    const content = parseObject(envelope.content) ?? {};
    const isMessage =
      envelope.name === MESSAGE_NAME ||
      (envelope.name === NOTICE_NAME && envelope.code === 'Message');
    if (envelope.name === NOTICE_NAME && SERVICE_AI_CODES.has(envelope.code)) {
      const notice = { code: envelope.code, event: envelope.event, content };
      for (const listener of serviceAiListeners) listener(notice);
      return;
    }
    if (envelope.name === NOTICE_NAME && envelope.code === 'Session')
      return this.onSession(envelope, content);
    if (envelope.name === NOTICE_NAME && envelope.code === 'Room' && envelope.event === 'Dismiss')
      return this.onDismiss(content);
    if (envelope.name === NOTICE_NAME && envelope.code === 'Contact' && envelope.event === 'Merge')
      return this.onMerge(content);
    if (isMessage && envelope.event === 'Create') return this.onCreate(envelope, content);
    if (isMessage && envelope.event === 'Retract') return this.onRetract(envelope, content);
    if (
      envelope.name === NOTICE_NAME &&
      envelope.code === 'Message' &&
      (envelope.event === 'Read' || envelope.event === 'Received')
    ) {
      return this.onReadNotice(envelope.event, content);
    }
  }

  private async ensureSnapshot(roomId: string): Promise<void> {
    if (!signedIn()) return;
    const local = await this.repo.local.getLocalRoom(roomId);
    const name = local?.name?.trim() ?? '';
    if (!local || !name || name === roomId || name === '未知客戶' || !local.bffType) {
      await this.repo.fetchRoomSnapshot(roomId);
    }
  }

  private async agentNameOf(agentId: string | undefined, content: Raw): Promise<string | null> {
    const named =
      nonBlank(content.acceptorName) ?? nonBlank(content.agentName) ?? nonBlank(content.senderName);
    if (named) return named;
    return agentId ? ((await this.repo.employeeName(agentId)) ?? null) : null;
  }

  private async stateOfEvent(
    event: string,
    content: Raw,
    time?: number,
  ): Promise<RoomStateChanges | null> {
    const sessionId = nonBlank(content.sessionId) ?? null;
    if (AGENT_EVENTS.has(event)) {
      const agentId =
        nonBlank(content.acceptorId) ?? nonBlank(content.agentId) ?? nonBlank(content.senderId);
      return {
        status: 'serving',
        sessionStatus: 'AgentActive',
        sessionId,
        agentId: agentId ?? null,
        agentName: await this.agentNameOf(agentId, content),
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

  private async onSession(envelope: SocketEnvelope, content: Raw): Promise<void> {
    const event = ['TransferStart', 'TransferCancel', 'TransferComplete'].includes(envelope.event)
      ? envelope.event
      : (nonBlank(content.status) ?? envelope.event);
    const roomId =
      nonBlank(content.roomId) ?? nonBlank(content.fromId) ?? nonBlank(content.customerRoomId);
    if (!roomId) {
      log.warn('session notice without a room dropped', { event });
      return;
    }
    await this.ensureSnapshot(roomId);
    const changes = await this.stateOfEvent(event, content, envelope.eventTime);
    if (!changes) {
      log.info('session notice of an unknown status ignored', { event });
      return;
    }
    await this.repo.updateRoomState(roomId, changes);
    await this.announce([roomId]);
    for (const listener of sessionListeners) listener({ roomId, event, changes });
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
  private async teamRoomOf(tenantIds: Array<string | undefined>): Promise<string | undefined> {
    const info = useTenantStore.getState().context?.currentTenantInfo;
    const team = info?.bossServiceNumber?.memberRoomId;
    if (team && tenantIds.some((id) => id && id === info?.id)) return team;
    return undefined;
  }

  private async onCreate(envelope: SocketEnvelope, content: Raw): Promise<void> {
    const raw = parseObject(content.message) ?? content;
    const roomId =
      roomIdOf(raw, content) ??
      (await this.teamRoomOf([
        nonBlank(raw.tenantId),
        nonBlank(content.tenantId),
        envelope.tenantId,
      ]));
    if (!roomId) {
      log.warn('message without a room dropped');
      return;
    }
    const id = nonBlank(raw.id) ?? nonBlank(raw.messageId) ?? `msg-${roomId}-${this.now()}`;
    const mapped = messageFromServer(
      { ...raw, id, roomId },
      { bossOwnerId: bossOwnerId(), now: this.now() },
    );
    if (!mapped) return;
    let message = mapped;
    const mine =
      raw.isMine === true || (message.senderId !== undefined && ownIds().has(message.senderId));
    if (mine) message = { ...message, sender: 'me' };
    if (message.type === 'event' && !message.event?.eventName.startsWith('Call'))
      message = { ...message, sender: 'system' };
    const room = await this.repo.local.getLocalRoom(roomId);
    if (room && isServiceRoom(room) && isServiceButtonTemplate(message)) {
      message = { ...message, type: 'system', text: '', template: undefined, sender: 'system' };
    }
    const unread = unreadOf(content, raw);
    const roomUnread = numberOf(unread?.roomUnreadCount);
    if (roomUnread !== undefined) message = { ...message, roomUnreadCount: roomUnread };
    if (message.event?.eventName === 'AgentStop') {
      const recent = await this.repo.messages.listRoomMessages(roomId, { pageSize: 20 });
      if (repeatsLocalStop(message, recent)) return;
    }
    await this.deliverAndStore(message, roomUnread, room);
    const eventName = message.event?.eventName;
    if (eventName) {
      const changes = await this.stateOfEvent(
        eventName,
        { ...(message.structuredContent ?? {}), senderId: message.senderId },
        message.createdAt,
      );
      if (changes) await this.repo.updateRoomState(roomId, changes);
    }
    await this.applyTenantUnread(unread);
    await this.announce([roomId]);
  }

  private async applyTenantUnread(unread: Raw | null): Promise<void> {
    if (!unread) return;
    const service = numberOf(unread.serviceUnreadCount) ?? 0;
    const group = numberOf(unread.lineGroupUnreadCount) ?? 0;
    const system = numberOf(unread.systemUnreadCount) ?? 0;
    const messageTab = service + group + system;
    const tenantUnread = numberOf(unread.tenantUnreadCount) ?? messageTab;
    const auth = useAuthStore.getState();
    const tenantId = nonBlank(unread.tenantId) ?? currentTenantId();
    const accountId = auth.authContext?.account.id ?? auth.user?.id;
    if (!tenantId) return;
    const tenantState = useTenantStore.getState();
    const context = tenantState.context;
    if (context) {
      tenantState.setTenantContext({
        ...context,
        tenants: context.tenants.map((t) =>
          t.id === tenantId ? { ...t, unreadCount: tenantUnread } : t,
        ),
        currentTenantInfo:
          context.currentTenantInfo && context.currentTenantId === tenantId
            ? { ...context.currentTenantInfo, unreadCount: tenantUnread }
            : context.currentTenantInfo,
      });
    }
    const authTenants = auth.tenantContext;
    if (authTenants) {
      useAuthStore.setState({
        tenantContext: {
          ...authTenants,
          tenants: authTenants.tenants.map((t) =>
            t.id === tenantId ? { ...t, unreadCount: tenantUnread } : t,
          ),
        },
      });
    }
    if (accountId) {
      const info = useTenantStore.getState().context?.currentTenantInfo ?? null;
      await this.repo.local.syncTenantUnreadSnapshot(
        accountId,
        tenantId,
        tenantUnread,
        info as unknown as Raw | null,
      );
    }
    if (typeof window !== 'undefined') {
      window.dispatchEvent(
        new CustomEvent(SIDEBAR_UNREAD_EVENT, {
          detail: { tenantId, navId: 'messages', unreadCount: messageTab },
        }),
      );
    }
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
    const record = parseObject(payload);
    const roomId = record ? nonBlank(record.roomId) : undefined;
    const inner = record ? parseObject(record.message) : null;
    if (!record || !roomId || !inner) {
      log.warn('unreadable chat:message dropped');
      return;
    }
    const tenant = nonBlank(record.tenantId) ?? nonBlank(inner.tenantId);
    const current = currentTenantId();
    if (tenant && current && tenant !== current) return;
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
    if (!mapped) return;
    const message: ChatMessage = {
      ...mapped,
      sender: inner.isMine === true ? 'me' : mapped.sender,
      senderAvatar: nonBlank(inner.senderAvatar),
    };
    await this.deliverAndStore(message);
    await this.announce([roomId]);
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
