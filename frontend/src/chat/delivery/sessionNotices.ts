// "Session" notices and the service events inside messages: the room state each sets (agent,
// distribution, transfer, robot, stop), with the agents' names from the directory, and the
// notices that came together stored as one write per room and told to their listeners once.
import { createLogger } from '@/lib/logger';
import { HANDOVER_EVENTS, HANDOVER_EVENT_NAMES } from '@/realtime/pushCatalogue';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { roomStateStatements, type RoomStateChanges } from '../local/roomStatements';
import { nonBlank } from '../messageContent';
import {
  announce,
  numberOf,
  signedIn,
  type DeliveryContext,
  type Queued,
  type Raw,
} from './deliveryBase';

const log = createLogger('ChatRepository');

const AGENT_EVENTS = new Set([
  'AgentStart',
  'SessionMakeTransfer',
  'SessionTransfer',
  HANDOVER_EVENTS.complete,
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

/** The agent's name as a service event's content gives it. */
const namedAgentOf = (content: Raw): string | undefined =>
  nonBlank(content.acceptorName) ?? nonBlank(content.agentName) ?? nonBlank(content.senderName);

/** Fetches, when signed in, the snapshots of the rooms whose stored copy wants one. */
async function ensureSnapshots(ctx: DeliveryContext, roomIds: readonly string[]): Promise<void> {
  if (!signedIn()) return;
  const wanted = await ctx.repo.local.roomsWantingSnapshot(roomIds);
  if (wanted.length > 0) await ctx.repo.fetchRoomSnapshots(wanted);
}

/** The agent named by a service event's content: acceptor, else agent, else sender. */
function agentOf(event: string, content: Raw): string | undefined {
  if (AGENT_EVENTS.has(event))
    return nonBlank(content.acceptorId) ?? nonBlank(content.agentId) ?? nonBlank(content.senderId);
  return undefined;
}

/** The names of the agents the events' contents name by id only, from the employee directory. */
async function agentNames(
  ctx: DeliveryContext,
  events: ReadonlyArray<{ event: string; content: Raw }>,
): Promise<ReadonlyMap<string, string>> {
  const ids = events.flatMap(({ event, content }) => {
    const agentId = agentOf(event, content);
    return agentId && !namedAgentOf(content) ? [agentId] : [];
  });
  return ids.length > 0 ? ctx.repo.employeeNames(ids) : new Map();
}

/** The room state a service event sets; null for an event that sets none. */
export async function stateOfEvent(
  ctx: DeliveryContext,
  event: string,
  content: Raw,
  time?: number,
): Promise<RoomStateChanges | null> {
  return stateWithNames(ctx, event, content, time, await agentNames(ctx, [{ event, content }]));
}

function stateWithNames(
  ctx: DeliveryContext,
  event: string,
  content: Raw,
  time: number | undefined,
  names: ReadonlyMap<string, string>,
): RoomStateChanges | null {
  const sessionId = nonBlank(content.sessionId) ?? null;
  if (AGENT_EVENTS.has(event)) {
    const agentId = agentOf(event, content);
    return {
      status: 'serving',
      sessionStatus: 'AgentActive',
      sessionId,
      agentId: agentId ?? null,
      agentName: namedAgentOf(content) ?? (agentId ? names.get(agentId) : undefined) ?? null,
      serviceStartedAt: numberOf(content.serviceTime) ?? time ?? ctx.now(),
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
  if (event === HANDOVER_EVENTS.start) {
    return {
      sessionStatus: 'AgentActive',
      agentId: nonBlank(content.agentId) ?? null,
      sponsorId: nonBlank(content.sponsorId) ?? nonBlank(content.senderId) ?? null,
      isTransfer: true,
      transferReason: nonBlank(content.reason) ?? null,
    };
  }
  if (event === HANDOVER_EVENTS.cancel)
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
export async function storeSessions(
  ctx: DeliveryContext,
  entries: readonly Queued[],
): Promise<void> {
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
    const event = HANDOVER_EVENT_NAMES.has(envelope.event)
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
    await ensureSnapshots(
      ctx,
      notices.map((notice) => notice.roomId),
    );
    names = await agentNames(ctx, notices);
  } catch (error) {
    for (const { entry } of notices) entry.reject(error);
    return;
  }
  const applied: Array<{ entry: Queued; notice: SessionNotice }> = [];
  // a room's notices set columns in turn: their changes in order are one update of its row
  const byRoom = new Map<string, RoomStateChanges>();
  for (const { entry, roomId, event, envelope, content } of notices) {
    const changes = stateWithNames(ctx, event, content, envelope.eventTime, names);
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
      ctx.write(roomStateStatements(roomId, changes)),
    ]),
  );
  const results = await Promise.allSettled(applied.map(({ notice }) => writes.get(notice.roomId)));
  const stored = applied.filter(({ entry }, index) => {
    const result = results[index];
    if (result?.status !== 'rejected') return true;
    entry.reject(result.reason);
    return false;
  });
  if (stored.length === 0) return;
  try {
    await announce(
      ctx,
      stored.map(({ notice }) => notice.roomId),
    );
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
