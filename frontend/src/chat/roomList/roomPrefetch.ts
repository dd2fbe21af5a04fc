// Prefetch of the newest messages of the first rooms of a list, once per room and last sequence
// within a time to live.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import type { ChatRoom } from '../chatTypes';

const log = createLogger('ChatStore');

export const PREFETCH_ROOMS = 10;
export const PREFETCH_TTL_MS = 300000;

const prefetched = new Map<string, { sequence: number; at: number }>();

/** Forgets which rooms were prefetched (logout). */
export function forgetPrefetched(): void {
  prefetched.clear();
}

export async function prefetchMessages(rooms: readonly ChatRoom[]): Promise<void> {
  const candidates = rooms
    .filter((room) => typeof room.lastSequence === 'number')
    .slice(0, PREFETCH_ROOMS);
  if (candidates.length === 0) return;
  try {
    const chat = chatRepository();
    const local = await chat.getLatestMessageSequenceByRoomIds(candidates.map((room) => room.id));
    const now = Date.now();
    const wanted = candidates.filter((room) => {
      const sequence = room.lastSequence!;
      if ((local[room.id] ?? 0) >= sequence) return false;
      const memory = prefetched.get(room.id);
      return !(memory && memory.sequence === sequence && now - memory.at < PREFETCH_TTL_MS);
    });
    if (wanted.length === 0) return;
    for (const room of wanted) prefetched.set(room.id, { sequence: room.lastSequence!, at: now });
    await chat.prefetchRoomMessagesBatch(wanted.map((room) => room.id));
  } catch (error) {
    log.warn('message prefetch failed', {
      error: error instanceof Error && error.message ? error.message : '',
    });
  }
}
