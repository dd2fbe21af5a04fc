// Message Creates and raw chat messages: each turned into a message to store (its room, its
// sender, its unread), delivered as it comes and stored together with the others of its run,
// with the room previews, the service state of its events and the tenants' unread counts.
import { useAuthStore } from '@/auth/authStore';
import type { DbStatement } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { useTenantStore } from '@/tenant/tenantStore';
import { announceMessagesUnread, reportTenantUnread } from '@/tenant/tenantUnread';
import {
  incomingRoomPreviewStatement,
  roomStateStatements,
  setsWholeRoomPreview,
  tenantUnreadStatements,
} from '../local/roomStatements';
import { messageFromServer } from '../chatMappers';
import { bossOwnerId, currentTenantId, ownIds } from '../chatScope';
import { isServiceRoom, type ChatMessage, type ChatRoom } from '../chatTypes';
import { replacesPreview } from '../incoming/eventPatch';
import { nonBlank, parseObject, repeatsLocalStop } from '../messageContent';
import {
  announce,
  numberOf,
  roomIdOf,
  type Arrival,
  type DeliveryContext,
  type Queued,
  type Raw,
} from './deliveryBase';
import { stateOfEvent } from './sessionNotices';

const log = createLogger('ChatRepository');

/** A tenant's unread counts as the last message of a drain carried them, and its report's place. */
interface TenantUnread {
  tenantId: string;
  tenantUnread: number;
  messageTab: number;
  reported: number;
}

const unreadOf = (...sources: Array<Raw | null | undefined>): Raw | null => {
  for (const source of sources) {
    const unread = source ? parseObject(source.unread) : null;
    if (unread) return unread;
  }
  return null;
};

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

/** Delivers, then stores the message and its room preview. */
export async function deliverAndStore(ctx: DeliveryContext, message: ChatMessage): Promise<void> {
  ctx.deliver(message);
  const [stored] = await storeArrivals(ctx, [{ message, keepPreview: false }]);
  if (stored?.status === 'rejected') throw stored.reason;
}

/**
 * Stores the messages in one transaction: each message, its attachment, its room's preview and
 * service state, then the tenants' unread counts. A room row statement that a later message of
 * the room sets over in full is left out of it (a burst to one room writes its row once, not
 * once per message). When the transaction fails, each message is written alone with its own
 * room row statement, so one bad message loses only its own rows.
 */
async function storeArrivals(
  ctx: DeliveryContext,
  arrivals: readonly Arrival[],
  tenantUnread: readonly TenantUnread[] = [],
): Promise<Array<PromiseSettledResult<void>>> {
  if (arrivals.length === 0 && tenantUnread.length === 0) return [];
  const messages = arrivals.map((arrival) => arrival.message);
  const { groups, patchedIds } = await ctx.repo.messages.incomingStatements(messages);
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
  const tenantStatements = tenantUnread.flatMap((counts) => tenantUnreadRows(counts));
  const alone = () => arrivals.map((_, index) => ctx.write(statementsOf(index, true)));
  const tenantWrite = () => (tenantStatements.length > 0 ? [ctx.write(tenantStatements)] : []);
  let writes: Array<Promise<void>>;
  if (coveredRows.some(Boolean)) {
    const together = ctx.write(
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
  ctx.repo.messages.incomingStored(patchedIds.filter((id) => !failed.has(id)));
  return results;
}

/**
 * Messages that waited side by side: delivered in order; answers the step that stores them in
 * one transaction (never rejecting: it settles every entry). The delivery loop awaits nothing
 * for plain messages, so that the screens render once for all of them rather than once per
 * message; a room's own subscribers (its open window) get the room's messages in one call, so
 * that the window takes them in one update.
 */
export async function deliverTogether(
  ctx: DeliveryContext,
  entries: readonly Queued[],
): Promise<() => Promise<void>> {
  // The stored rooms turn a service room's start and stop buttons into a system line, before
  // the message is shown, and decide which messages leave the preview alone, when they are
  // stored. They are read while the messages go out: only such a button waits for them.
  const roomsRead: Promise<{ rooms: Map<string, ChatRoom> } | { error: unknown }> = ctx.repo.local
    .getLocalRooms(
      entries.flatMap((entry) => {
        const roomId =
          entry.work.kind === 'create'
            ? createRoomId(entry.work.envelope, entry.work.content)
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
    if (messages.length > 0) ctx.deliverToRooms(messages);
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
    for (const counts of tenants) publishTenantUnreadToStores(counts);
    let results: Array<PromiseSettledResult<void>>;
    try {
      results = await storeArrivals(
        ctx,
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
    for (const counts of tenants) announceSidebarUnread(counts);
  };
  for (const entry of entries) {
    try {
      const prepared =
        entry.work.kind === 'create'
          ? arrivalOfCreate(ctx, entry.work.envelope, entry.work.content)
          : entry.work.kind === 'raw'
            ? arrivalOfRaw(ctx, entry.work.payload)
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
        await ctx.stored();
        if (pending.length > 0) await flush();
        const recent = await ctx.repo.messages.listRoomMessages(arrival.message.roomId, {
          pageSize: 20,
        });
        if (repeatsLocalStop(arrival.message, recent)) {
          finished.push(entry);
          continue;
        }
      }
      ctx.deliverToAll(arrival.message);
      forRooms.push(arrival.message);
      const eventName = arrival.message.event?.eventName;
      if (eventName && entry.work.kind === 'create') {
        arrival.changes = await stateOfEvent(
          ctx,
          eventName,
          { ...(arrival.message.structuredContent ?? {}), senderId: arrival.message.senderId },
          arrival.message.createdAt,
        );
      }
      const counts =
        unread && entry.work.kind === 'create' ? tenantUnreadOf(unread, entry.work.reported) : null;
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
      await announce(ctx, [...announced]);
      for (const entry of finished) entry.resolve();
    } catch (error) {
      for (const entry of finished) entry.reject(error);
    }
  };
}

/** A team room named by one of the tenant ids, for messages that name no room. */
function teamRoomOf(tenantIds: Array<string | undefined>): string | undefined {
  const info = useTenantStore.getState().context?.currentTenantInfo;
  const team = info?.bossServiceNumber?.memberRoomId;
  if (team && tenantIds.some((id) => id && id === info?.id)) return team;
  return undefined;
}

/** The room of a Create: the one it names, else the team room its tenant names. */
export function createRoomId(envelope: SocketEnvelope, content: Raw): string | undefined {
  const raw = parseObject(content.message) ?? content;
  return (
    roomIdOf(raw, content) ??
    teamRoomOf([nonBlank(raw.tenantId), nonBlank(content.tenantId), envelope.tenantId])
  );
}

/**
 * A Create's message as it is stored, with its room's unread; null when it is dropped. What
 * the stored room decides (a service room's buttons, a preview left alone) is not in it yet.
 */
export function arrivalOfCreate(
  ctx: DeliveryContext,
  envelope: SocketEnvelope,
  content: Raw,
): { arrival: Arrival; unread: Raw | null } | null {
  const raw = parseObject(content.message) ?? content;
  const roomId = createRoomId(envelope, content);
  if (!roomId) {
    log.warn('message without a room dropped');
    return null;
  }
  const id = nonBlank(raw.id) ?? nonBlank(raw.messageId) ?? `msg-${roomId}-${ctx.now()}`;
  const mapped = messageFromServer(
    { ...raw, id, roomId },
    { bossOwnerId: bossOwnerId(), now: ctx.now() },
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
function tenantUnreadOf(unread: Raw, reported: number): TenantUnread | null {
  const service = numberOf(unread.serviceUnreadCount) ?? 0;
  const group = numberOf(unread.lineGroupUnreadCount) ?? 0;
  const system = numberOf(unread.systemUnreadCount) ?? 0;
  const messageTab = service + group + system;
  const tenantUnread = numberOf(unread.tenantUnreadCount) ?? messageTab;
  const tenantId = nonBlank(unread.tenantId) ?? currentTenantId();
  return tenantId ? { tenantId, tenantUnread, messageTab, reported } : null;
}

/** The tenant's unread count in the tenant context and the signed-in session. */
function publishTenantUnreadToStores({ tenantId, tenantUnread, reported }: TenantUnread): void {
  reportTenantUnread(reported, tenantId, tenantUnread);
}

/** The stored copies of the tenant's unread count, for the signed-in account. */
function tenantUnreadRows({ tenantId, tenantUnread }: TenantUnread): DbStatement[] {
  const auth = useAuthStore.getState();
  const accountId = auth.authContext?.account.id ?? auth.user?.id;
  if (!accountId) return [];
  const info = useTenantStore.getState().context?.currentTenantInfo ?? null;
  return tenantUnreadStatements(accountId, tenantId, tenantUnread, info as unknown as Raw | null);
}

function announceSidebarUnread({ tenantId, messageTab, reported }: TenantUnread): void {
  announceMessagesUnread(reported, tenantId, messageTab);
}

/** A raw chat message as it is stored; null when it is unreadable or of another tenant. */
export function arrivalOfRaw(
  ctx: DeliveryContext,
  payload: unknown,
): { arrival: Arrival; unread: null } | null {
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
  const id = nonBlank(record.serverMsgId) ?? nonBlank(inner.id) ?? `msg-${roomId}-${ctx.now()}`;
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
    { bossOwnerId: bossOwnerId(), now: ctx.now() },
  );
  if (!mapped) return null;
  const message: ChatMessage = {
    ...mapped,
    sender: inner.isMine === true ? 'me' : mapped.sender,
    senderAvatar: nonBlank(inner.senderAvatar),
  };
  return { arrival: { message, keepPreview: false }, unread: null };
}
