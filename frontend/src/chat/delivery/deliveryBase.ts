// What every family of chat envelopes shares: the delivery context the router hands it (the
// repository, the clock, the coalesced writer, the subscribers), the queued work, a message
// ready to store, and the window events that announce changed rooms and unread counts.
import { sessionAuthenticated, sessionToken } from '@/api/sessionAccess';
import type { StatementWriter } from '@/realtime/coalescedWriter';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import type { RoomStateChanges } from '../local/roomStatements';
import type { ChatRepository } from '../chatRepository';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { nonBlank } from '../messageContent';

export const ROOM_SNAPSHOTS_EVENT = 'lumo:chat-room-snapshots-updated';
export const SIDEBAR_UNREAD_EVENT = 'lumo:sidebar-unread-updated';

export type Raw = Record<string, unknown>;

/** What the router lends the handlers of each envelope family. */
export interface DeliveryContext {
  readonly repo: ChatRepository;
  now(): number;
  /** Writes statements in one transaction, coalesced with the writes around it. */
  write: StatementWriter;
  /** Hands a message to every subscriber: the all-rooms ones and its room's. */
  deliver(message: ChatMessage): void;
  deliverToAll(message: ChatMessage): void;
  /** Hands each room's subscribers that room's messages, in one call per subscriber. */
  deliverToRooms(messages: readonly ChatMessage[]): void;
  /** Resolves once the message runs delivered so far are stored (never rejects). */
  stored(): Promise<void>;
}

/**
 * An envelope waiting for its turn. Message Creates and raw chat messages that wait side by side
 * are stored together, and so are "Session" notices; every other envelope runs alone, in its place.
 */
export type QueuedWork =
  /** `reported`: its place among the unread reports, taken when it was received. */
  | { kind: 'create'; envelope: SocketEnvelope; content: Raw; reported: number }
  | { kind: 'raw'; payload: unknown }
  | { kind: 'session'; envelope: SocketEnvelope; content: Raw }
  | { kind: 'alone'; run: () => Promise<void> };

export interface Queued {
  work: QueuedWork;
  resolve(): void;
  reject(error: unknown): void;
  /** True while the account that received it is still signed in. */
  stillCurrent(): boolean;
}

/** A message ready to store, with what it changes on its room. */
export interface Arrival {
  message: ChatMessage;
  unread?: number;
  keepPreview: boolean;
  changes?: RoomStateChanges | null;
}

export const signedIn = () => sessionAuthenticated() && Boolean(sessionToken());

export function roomIdOf(...sources: Array<Raw | null | undefined>): string | undefined {
  for (const source of sources) {
    if (!source) continue;
    for (const key of ['roomId', 'roomID', 'room_id', 'recipientRoomId', 'targetRoomId']) {
      const value = nonBlank(source[key]);
      if (value) return value;
    }
  }
  return undefined;
}

export const numberOf = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

/** Announces the rooms' stored copies to the room lists. */
export async function announce(ctx: DeliveryContext, roomIds: readonly string[]): Promise<void> {
  const ids = [...new Set(roomIds)];
  const found = await ctx.repo.local.getLocalRooms(ids);
  const rooms = ids.map((id) => found.get(id)).filter((room): room is ChatRoom => !!room);
  if (rooms.length > 0 && typeof window !== 'undefined') {
    window.dispatchEvent(new CustomEvent(ROOM_SNAPSHOTS_EVENT, { detail: { rooms } }));
  }
}
