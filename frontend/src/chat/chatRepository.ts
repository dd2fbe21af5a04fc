// The chat data facade (`chat` namespace of the data client): local rooms and messages, the
// server chat client behind them, sends, read marks, recalls, service actions and the LINE-group
// synchronisation; room snapshots (roomSnapshots.ts) and message paging (roomHistory.ts) have
// modules of their own.
import { registerDataClientNamespace } from '@/api/dataClient';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { createLogger } from '@/lib/logger';
import { cardPatchOf, keepPendingPatch } from './service/processCardPatch';
import { SqliteChatRepository, type LineGroupCursor } from './chatLocal';
import type { RoomStateChanges } from './local/roomStatements';
import {
  messageFromServer,
  roomFromServer,
  sendContentOf,
  serverTypeOf,
  type SendInput,
} from './chatMappers';
import {
  basicRoomIds,
  bossOwnerId,
  currentAccountId,
  currentServiceNumberId,
  currentTenantId,
  signedIn,
} from './chatScope';
import type { ChatMessage, ChatRoom, MessageStatus } from './chatTypes';
import { isRecord, nonBlank } from './messageContent';
import type { SequenceGap } from './historyGaps';
import { SqliteMessageStore, type MessagePageQuery } from './messageStore';
import { RemoteChatRepository, type RoomPage } from './remoteChat';
import { RoomHistory } from './roomHistory';
import { RoomSnapshots } from './roomSnapshots';
import type { FilterItem, FilterQuery } from './roomFilterItems';
import {
  ChatDelivery,
  type DeliveryChannel,
  type MessageAck,
  type RoomMessagesListener,
} from './chatDelivery';
import { realtimeClient } from '@/realtime/socketSession';
import { pagePushes } from '@/realtime/pagePushes';

const log = createLogger('ChatRepository');

export const LINE_GROUP_SYNC_PAGE_SIZE = 50;
export const LINE_GROUP_SYNC_MAX_PAGES = 100;
const LOCAL_SENT_AFTER_MS = 300;
const LOCAL_DELIVERED_AFTER_MS = 800;

export interface RoomListPage {
  rooms: ChatRoom[];
  totalCount?: number;
  cursor: number;
  hasMore: boolean;
}

export interface ChatRepositoryOptions {
  local?: SqliteChatRepository;
  messages?: SqliteMessageStore;
  remote?: RemoteChatRepository;
  now?: () => number;
  schedule?: (run: () => void, ms: number) => void;
}

export function lineGroupCursorKey(
  tenantId: string | null,
  serviceNumberId: string | null,
): string {
  return `sync.cursor.chat.lineGroup:${tenantId || '__default__'}:${serviceNumberId || '__default__'}`;
}

export class ChatRepository {
  readonly local: SqliteChatRepository;
  readonly messages: SqliteMessageStore;
  readonly remote: RemoteChatRepository;
  private readonly now: () => number;
  private readonly schedule: (run: () => void, ms: number) => void;
  private readonly snapshots: RoomSnapshots;
  private readonly history: RoomHistory;

  constructor(options: ChatRepositoryOptions = {}) {
    this.local = options.local ?? new SqliteChatRepository();
    this.messages = options.messages ?? new SqliteMessageStore();
    this.remote = options.remote ?? new RemoteChatRepository();
    this.now = options.now ?? Date.now;
    this.schedule = options.schedule ?? ((run, ms) => void setTimeout(run, ms));
    this.snapshots = new RoomSnapshots({ local: this.local, remote: this.remote });
    this.history = new RoomHistory({ messages: this.messages, remote: this.remote, now: this.now });
  }

  /** The basic room ids of the current tenant: the user's own room, the system room, the team room. */
  basicRoomIds(): string[] {
    return basicRoomIds();
  }

  /** Favourites are the account's: the customer directory stores them under its id. */
  private favoriteUser(): string | null {
    return currentAccountId();
  }

  async listMyChatRooms(): Promise<ChatRoom[]> {
    return this.hydrateRoomsWithCrmProjection(await this.local.listMyChatRooms());
  }

  listBasicChatRooms(): Promise<ChatRoom[]> {
    return this.local.listBasicChatRooms(this.basicRoomIds());
  }

  listRobotChatRooms(): Promise<ChatRoom[]> {
    return this.local.listRobotChatRooms();
  }

  listLineGroupChatRooms(): Promise<ChatRoom[]> {
    return this.local.listLineGroupChatRooms();
  }

  listLineGroupChatRoomsWithPagination(
    options: { limit?: number; cursor?: LineGroupCursor | null } = {},
  ) {
    return this.local.listLineGroupChatRoomsWithPagination(options);
  }

  countLineGroupChatRooms(): Promise<number> {
    return this.local.countLineGroupChatRooms();
  }

  syncWeightedChatRooms(): Promise<ChatRoom[]> {
    return this.local.syncWeightedChatRooms();
  }

  async hydrateRoomsWithCrmProjection(rooms: ChatRoom[]): Promise<ChatRoom[]> {
    try {
      return await this.local.hydrateRoomsWithCrmProjection(rooms, this.favoriteUser());
    } catch (error) {
      log.warn('CRM projection failed, rooms kept as they are', { error: String(error) });
      return rooms;
    }
  }

  private mapPage(page: RoomPage, cursor: number): RoomListPage {
    const serviceNumberId = currentServiceNumberId();
    const rooms: ChatRoom[] = [];
    for (const item of page.items) {
      const room = roomFromServer(item, { serviceNumberId });
      if (room) rooms.push(room);
      else log.warn('room item without id dropped');
    }
    return { rooms, totalCount: page.totalCount, cursor, hasMore: page.hasNextPage };
  }

  private async storeRooms(rooms: readonly ChatRoom[]): Promise<void> {
    try {
      await this.local.persistRoomSnapshots(rooms);
    } catch (error) {
      log.error('room page write failed', { count: rooms.length, error: String(error) });
    }
  }

  /** A mapped server page, stored; its cursor is the page's weight or refresh time. */
  private async storedPage(page: RoomPage, cursor: number): Promise<RoomListPage> {
    const mapped = this.mapPage(page, cursor);
    await this.storeRooms(mapped.rooms);
    return mapped;
  }

  /** One in-service page by weight; "mine" pages name the member. */
  async fetchProcessingRooms(request: {
    weight: number;
    memberId?: string | null;
  }): Promise<RoomListPage> {
    const page = await this.remote.weightSyncRoomList({
      serviceNumberId: currentServiceNumberId(),
      weight: request.weight,
      memberId: request.memberId,
    });
    return this.storedPage(page, page.weight ?? 0);
  }

  async fetchDoneRooms(refreshTime: number): Promise<RoomListPage> {
    const serviceNumberId = currentServiceNumberId();
    const page = await this.remote.endRoomList({ refreshTime, serviceNumberId });
    return this.storedPage(page, page.refreshTime ?? 0);
  }

  async fetchRobotRooms(refreshTime: number): Promise<RoomListPage> {
    const serviceNumberId = currentServiceNumberId();
    const page = await this.remote.robotRoomList({ refreshTime, serviceNumberId });
    return this.storedPage(page, page.refreshTime ?? 0);
  }

  /** One room from the server, stored; null when it could not be fetched. */
  fetchRoomSnapshot(roomId: string): Promise<ChatRoom | null> {
    return this.snapshots.fetchRoomSnapshot(roomId);
  }

  /** Rooms from the server, stored; null for a room that could not be fetched. */
  fetchRoomSnapshots(roomIds: readonly string[]): Promise<Array<ChatRoom | null>> {
    return this.snapshots.fetchRoomSnapshots(roomIds);
  }

  async getRoomById(roomId: string, options: { refresh?: boolean } = {}): Promise<ChatRoom | null> {
    const stored = await this.local.getLocalRoom(roomId);
    if (stored && stored.members && stored.members.length > 0 && !options.refresh) return stored;
    if (!signedIn()) return stored;
    const fetched = await this.fetchRoomSnapshot(roomId);
    if (!fetched) return stored;
    const reread = (await this.local.getLocalRoom(roomId)) ?? fetched;
    return {
      ...reread,
      members: fetched.members ?? reread.members,
      call: fetched.call ?? reread.call ?? null,
    };
  }

  listLocalRoomMessages(roomId: string, query: MessagePageQuery = {}): Promise<ChatMessage[]> {
    return this.messages.listRoomMessages(roomId, query);
  }

  /** A page of the room's messages: the stored one, completed from the server when signed in. */
  listRoomMessages(
    roomId: string,
    options: MessagePageQuery & { localOnly?: boolean } = {},
  ): Promise<ChatMessage[]> {
    return this.history.listRoomMessages(roomId, options);
  }

  /** Fetches and stores the messages of the sequences `run` names; answers how many it stored. */
  fetchRun(roomId: string, run: SequenceGap): Promise<number> {
    return this.history.fetchRun(roomId, run);
  }

  getRoomMessageById(roomId: string, messageId: string): Promise<ChatMessage | null> {
    return this.history.getRoomMessageById(roomId, messageId);
  }

  /** Photos, videos, files or links of a room, from its stored messages. */
  listRoomFilterItems(roomId: string, query: FilterQuery): Promise<FilterItem[]> {
    return this.messages.listRoomFilterItems(roomId, query);
  }

  getLatestMessageSequenceByRoomIds(ids: readonly string[]): Promise<Record<string, number>> {
    return this.messages.getLatestMessageSequenceByRoomIds(ids);
  }

  prefetchRoomMessagesBatch(ids: readonly string[]): Promise<void> {
    return this.history.prefetchRoomMessagesBatch(ids);
  }

  nameDirectory(): Promise<Record<string, string>> {
    return this.local.nameDirectory();
  }

  employeeName(id: string): Promise<string | undefined> {
    return this.local.employeeName(id);
  }

  employeeNames(ids: readonly string[]): Promise<Map<string, string>> {
    return this.local.employeeNames(ids);
  }

  /** Real-time delivery (set at start-up: it needs the socket channel). */
  delivery: ChatDelivery | null = null;

  subscribeAllRoomMessages(onMessage: (message: ChatMessage) => void): () => void {
    if (!this.delivery) {
      log.error('[ChatRepository] 全域 Socket 訂閱失敗', { reason: 'no channel' });
      return () => undefined;
    }
    return this.delivery.subscribeAllRoomMessages(onMessage);
  }

  subscribeRoomMessages(roomId: string, onMessages: RoomMessagesListener): () => void {
    if (!this.delivery) {
      log.error('[ChatRepository] Socket 訂閱失敗', { roomId, reason: 'no channel' });
      return () => undefined;
    }
    return this.delivery.subscribeRoomMessages(roomId, onMessages);
  }

  subscribeRoomMessageAcks(roomId: string, onAck: (ack: MessageAck) => void): () => void {
    if (!this.delivery) {
      log.error('[ChatRepository] Socket ack 訂閱失敗', { roomId, reason: 'no channel' });
      return () => undefined;
    }
    return this.delivery.subscribeRoomMessageAcks(roomId, onAck);
  }

  /** Messages whose text holds the keyword, grouped by room (global search). */
  searchMessages(keyword: string) {
    return this.messages.searchMessages(keyword);
  }

  searchAttachments(keyword: string) {
    return this.messages.searchAttachments(keyword);
  }

  updateRoomState(roomId: string, changes: RoomStateChanges): Promise<void> {
    return this.local.updateRoomState(roomId, changes);
  }

  async checkServiceRoom(roomId: string): Promise<Record<string, unknown> | null> {
    const data = await this.remote.serviceRoomCheck(roomId);
    if (!isRecord(data)) return null;
    const session = isRecord(data.lastSession) ? data.lastSession : {};
    await this.local.updateRoomState(roomId, {
      sessionStatus: nonBlank(session.status) ?? null,
      sessionId: nonBlank(session.id) ?? nonBlank(session.sessionId) ?? null,
      agentId: nonBlank(session.agentId) ?? null,
      customerId: nonBlank(session.customerId) ?? null,
      serviceStartedAt: typeof session.startTime === 'number' ? session.startTime : null,
      isTransfer: data.isTransfer === true,
      transferReason: nonBlank(data.transferReason) ?? null,
    });
    return data;
  }

  switchAppointChannel(roomId: string, channel: string): Promise<void> {
    return this.remote.switchAppointChannel(roomId, channel);
  }

  private async activeLocally(roomId: string): Promise<void> {
    await this.local.updateRoomState(roomId, { sessionStatus: 'AgentActive' });
  }

  async startService(roomId: string): Promise<unknown> {
    const data = await this.remote.agentStart(roomId);
    await this.activeLocally(roomId);
    return data;
  }

  async takeoverService(roomId: string): Promise<void> {
    await this.remote.transferMake(roomId);
    await this.activeLocally(roomId);
  }

  async takeoverRobotService(roomId: string): Promise<void> {
    await this.remote.transferRobotMake(roomId);
    await this.activeLocally(roomId);
  }

  async stopService(request: Record<string, unknown> & { roomId: string }): Promise<void> {
    await this.remote.agentStop(request);
    await this.local.updateRoomState(request.roomId, {
      status: 'completed',
      sessionStatus: 'AgentStop',
      agentId: null,
      agentName: null,
      serviceStartedAt: null,
    });
  }

  startHandover(request: Record<string, unknown>): Promise<unknown> {
    return this.remote.transferStart(request);
  }

  cancelHandover(roomId: string): Promise<unknown> {
    return this.remote.transferCancel(roomId);
  }

  completeHandover(roomId: string): Promise<unknown> {
    return this.remote.transferComplete(roomId);
  }

  /** "ExecuteProcessAction", its answer merged into the stored card or kept until it arrives. */
  async executeProcessCardAction(request: {
    roomId: string;
    messageId: string;
    postbackData: unknown;
  }): Promise<Record<string, unknown> | null> {
    const answer = await this.remote.executeProcessAction(request.postbackData);
    const patch = cardPatchOf(answer);
    if (patch && !(await this.messages.patchProcessCard(request.messageId, patch)))
      keepPendingPatch(request.messageId, patch);
    return isRecord(answer) ? answer : null;
  }

  async listTransferReminders(serviceNumberId: string): Promise<unknown[]> {
    if (!signedIn() || !serviceNumberId.trim()) return [];
    return this.remote.transferList(serviceNumberId);
  }

  async markRoomAsRead(roomId: string): Promise<void> {
    try {
      if (signedIn()) await this.remote.readMessage(roomId);
      await this.messages.markRoomMessagesRead(roomId);
      await this.local.markRoomAsRead(roomId);
    } catch (error) {
      log.error('mark room read failed', { roomId, error: String(error) });
      throw error;
    }
  }

  updateRoomDraft(roomId: string, text: string | null): Promise<void> {
    return this.local.updateRoomDraft(roomId, text);
  }

  private localId(roomId: string): string {
    return `msg-${roomId}-${this.now()}-${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`;
  }

  async sendMessage(input: SendInput): Promise<ChatMessage> {
    if (!signedIn()) return this.sendLocally(input);
    const request: Record<string, unknown> = {
      id: input.id,
      roomId: input.roomId,
      type: serverTypeOf(input.type),
      content: sendContentOf(input),
      tag: input.tag,
    };
    const data = input.replyToId
      ? await this.remote.replyMessage({ ...request, nearMessageId: input.replyToId })
      : await this.remote.sendMessage({ ...request, appointChannel: input.appointChannel });
    const sent = messageFromServer(data, { bossOwnerId: bossOwnerId(), now: this.now() }) ?? {
      id: input.id ?? this.localId(input.roomId),
      roomId: input.roomId,
      sender: 'me',
      type: input.type,
      text: input.text ?? '',
      createdAt: this.now(),
      status: 'sent' as MessageStatus,
    };
    const message: ChatMessage = { ...sent, sender: 'me', status: 'sent' };
    try {
      await this.messages.saveOutgoingMessage(message);
      await this.local.updateRoomLastMessage(message.roomId, message);
    } catch (error) {
      // the platform holds it: it is sent, and the room's next opening stores it from the server
      log.error('sent message not stored', { id: message.id, error: String(error) });
    }
    const mentions = input.mentions ?? [];
    if (mentions.length > 0) {
      const memberIds = mentions.flatMap((m) =>
        m.target.kind === 'member' ? [m.target.memberId] : [],
      );
      await this.remote.at(
        input.roomId,
        memberIds,
        mentions.some((m) => m.target.kind === 'all'),
      );
    }
    return message;
  }

  /** Without a session the message stays local: "sending", then "sent" and "delivered". */
  private async sendLocally(input: SendInput): Promise<ChatMessage> {
    const message: ChatMessage = {
      id: input.id ?? this.localId(input.roomId),
      roomId: input.roomId,
      sender: 'me',
      type: input.type,
      text: input.text ?? '',
      createdAt: this.now(),
      status: 'sending',
      attachment: input.attachment,
      replyToId: input.replyToId,
      mentions: input.mentions,
    };
    await this.messages.saveOutgoingMessage(message);
    await this.local.updateRoomLastMessage(message.roomId, message);
    const advance = (status: MessageStatus) => () => {
      this.messages.updateMessageStatus(message.id, status).catch((error: unknown) => {
        log.warn('local status update failed', { id: message.id, status, error: String(error) });
      });
    };
    this.schedule(advance('sent'), LOCAL_SENT_AFTER_MS);
    this.schedule(advance('delivered'), LOCAL_DELIVERED_AFTER_MS);
    return message;
  }

  forwardMessage(request: {
    roomId: string;
    messageId: string;
    fallbackInput: SendInput;
  }): Promise<ChatMessage> {
    return this.sendMessage({ ...request.fallbackInput, roomId: request.roomId });
  }

  private async refreshPreview(roomId: string): Promise<void> {
    await this.local.updateRoomPreview(roomId, await this.messages.loadLatestRoomMessage(roomId));
  }

  async deleteMessageLocally(roomId: string, messageId: string): Promise<void> {
    await this.messages.deleteMessageLocally(roomId, messageId);
    await this.refreshPreview(roomId);
  }

  async recallMessage(roomId: string, messageId: string): Promise<void> {
    if (signedIn()) await this.remote.retractMessage(roomId, messageId);
    await this.messages.recallMessage(roomId, messageId);
    await this.refreshPreview(roomId);
  }

  /** Pages of LINE groups from the server into the database, from the stored cursor. */
  async syncLineGroupRooms(options: { forceFullSync?: boolean } = {}): Promise<void> {
    if (!signedIn()) return;
    const tenantId = currentTenantId();
    const serviceNumberId = currentServiceNumberId();
    const key = lineGroupCursorKey(tenantId, serviceNumberId);
    const count = await this.local.countLineGroupChatRooms();
    const full = Boolean(options.forceFullSync) || count === 0;
    let cursor = 0;
    if (!full) {
      const stored = Number(await this.local.readConfig(key));
      cursor = Number.isFinite(stored) && stored >= 0 ? Math.floor(stored) : 0;
    }
    let stored = 0;
    for (let page = 0; page < LINE_GROUP_SYNC_MAX_PAGES; page += 1) {
      const result = await this.remote.lineGroupList(
        { pageSize: LINE_GROUP_SYNC_PAGE_SIZE, refreshTime: cursor, serviceNumberId },
        tenantId,
      );
      const rooms = result.items.flatMap((item) => {
        const room = roomFromServer(item, { serviceNumberId });
        return room ? [room] : [];
      });
      if (rooms.length > 0) {
        await this.local.persistRoomListSnapshot(rooms);
        stored += rooms.length;
      }
      const next = result.refreshTime ?? 0;
      const advanced = next > cursor;
      if (advanced) cursor = next;
      if (!result.hasNextPage || !advanced) break;
    }
    if (!(full && stored === 0))
      await this.local.writeConfig(key, String(Math.max(0, Math.floor(cursor))));
    sendDataSyncComplete();
  }
}

let instance: ChatRepository | null = null;

/** The page's socket channel as delivery uses it. */
const pageChannel = (): DeliveryChannel => {
  const client = realtimeClient();
  return {
    onEveryPush: (handler) => pagePushes.onEvery(handler),
    on: (event, handler) => client.on(event, handler),
    off: (event, handler) => client.off(event, handler),
    emit: (event, ...args) => client.emit(event, ...args),
  };
};

export function chatRepository(): ChatRepository {
  if (!instance) {
    const created = new ChatRepository();
    created.delivery = new ChatDelivery({ channel: pageChannel, repository: () => created });
    instance = created;
  }
  return instance;
}

export function resetChatRepositoryForTests(next: ChatRepository | null = null): void {
  instance = next;
}

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    chat: ChatRepository;
  }
}

export function registerChatNamespace(): void {
  registerDataClientNamespace('chat', () => chatRepository());
}
