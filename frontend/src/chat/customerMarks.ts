// Favourite and VIP marks of customer rooms: the customer directory is asked first and the room's
// flag changes only once it agreed. Offered only while the `crm` namespace can do all four writes.
import { dataClient } from '@/api/dataClient';
import { createLogger } from '@/lib/logger';
import { knownRoom } from './stores/roomListStore';
import { updateRoom } from './roomList/roomUpdates';
import type { ChatRoom } from './chatTypes';
import { isCustomerRoomOf } from './messages/displayModel';

const log = createLogger('ChatStore');

export interface CustomerMarkWrites {
  addFavoriteClient(clientId: string): Promise<unknown>;
  removeFavoriteClient(clientId: string, options?: { roomId?: string | null }): Promise<unknown>;
  bindVipClient(clientId: string): Promise<unknown>;
  unbindVipClient(clientId: string): Promise<unknown>;
}

const WRITES = [
  'addFavoriteClient',
  'removeFavoriteClient',
  'bindVipClient',
  'unbindVipClient',
] as const;

/** The customer directory's four mark writes, or null while it lacks any of them. */
export function customerMarkWrites(): CustomerMarkWrites | null {
  let crm: unknown;
  try {
    crm = dataClient.crm;
  } catch {
    return null;
  }
  if (typeof crm !== 'object' || crm === null) return null;
  const writes = crm as Record<string, unknown>;
  return WRITES.every((name) => typeof writes[name] === 'function')
    ? (crm as CustomerMarkWrites)
    : null;
}

/** Customer rooms (service rooms, or rooms the server types "services") can be marked. */
export const isCustomerRoom = isCustomerRoomOf;

/** The customer a room's marks belong to: its contact, else its customer, else its owner. */
export const markedClientOf = (room: ChatRoom): string | undefined =>
  room.contactId || room.customerId || room.ownerId || undefined;

type Mark = 'isFavorite' | 'isVip';

// One write per room and mark at a time: a second click while the first runs joins it.
const running = new Map<string, Promise<boolean>>();

function toggleMark(mark: Mark, roomId: string, value?: boolean): Promise<boolean> {
  const key = `${mark}:${roomId}`;
  const current = running.get(key);
  if (current) return current;
  const run = writeMark(mark, roomId, value).finally(() => running.delete(key));
  running.set(key, run);
  return run;
}

async function writeMark(mark: Mark, roomId: string, value?: boolean): Promise<boolean> {
  const room = knownRoom(roomId);
  if (!room || !isCustomerRoom(room)) throw new Error(`room ${roomId} is not a customer room`);
  const clientId = markedClientOf(room);
  if (!clientId) throw new Error(`room ${roomId} names no customer`);
  const writes = customerMarkWrites();
  if (!writes) throw new Error('customer marks are not available');
  const next = value ?? !room[mark];
  try {
    if (mark === 'isFavorite') {
      if (next) await writes.addFavoriteClient(clientId);
      else await writes.removeFavoriteClient(clientId, { roomId });
    } else if (next) {
      await writes.bindVipClient(clientId);
    } else {
      await writes.unbindVipClient(clientId);
    }
  } catch (error) {
    log.warn('customer mark refused', { roomId, mark, next, error: String(error) });
    throw error;
  }
  updateRoom(roomId, { [mark]: next });
  return next;
}

/** Marks or unmarks the room's customer as a favourite; answers the new flag. */
export const toggleFavorite = (roomId: string, value?: boolean) =>
  toggleMark('isFavorite', roomId, value);

/** Marks or unmarks the room's customer as a VIP; answers the new flag. */
export const toggleVip = (roomId: string, value?: boolean) => toggleMark('isVip', roomId, value);
