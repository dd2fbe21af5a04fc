// The first pages of the three service-room lists (robot, in service, processed) as rooms, with a
// room listed both in service and processed kept in the one list its copies decide.
import { roomFromServer } from '@/chat/chatMappers';
import type { ChatRoom } from '@/chat/chatTypes';
import { ROOM_PAGE_SIZE, type RemoteChatRepository, type RoomPage } from '@/chat/remoteChat';
import { createLogger } from '@/lib/logger';
import { decideServiceList } from './serviceState';

const log = createLogger('Sync');

export type RoomListReads = Pick<
  RemoteChatRepository,
  'robotRoomList' | 'weightSyncRoomList' | 'endRoomList' | 'roomItem'
>;

export interface ServiceRoomLists {
  robot: ChatRoom[];
  inService: ChatRoom[];
  processed: ChatRoom[];
}

export function roomsOf(items: readonly unknown[], serviceNumberId: string | null): ChatRoom[] {
  return items.flatMap((item) => {
    const room = roomFromServer(item, { serviceNumberId });
    return room ? [room] : [];
  });
}

/** Rooms in both lists leave the one their two copies do not belong to. */
export function separateServiceLists(
  inService: readonly ChatRoom[],
  processed: readonly ChatRoom[],
): { inService: ChatRoom[]; processed: ChatRoom[] } {
  const ended = new Map(processed.map((room) => [room.id, room]));
  const decided = new Map<string, 'in-service' | 'processed'>();
  for (const room of inService) {
    const copy = ended.get(room.id);
    if (copy) decided.set(room.id, decideServiceList(room, copy));
  }
  return {
    inService: inService.filter((room) => decided.get(room.id) !== 'processed'),
    processed: processed.filter((room) => decided.get(room.id) !== 'in-service'),
  };
}

export async function fetchServiceRoomLists(
  remote: RoomListReads,
  serviceNumberId: string | null,
): Promise<ServiceRoomLists> {
  const first = { pageSize: ROOM_PAGE_SIZE, refreshTime: 0, serviceNumberId };
  const robotPage = remote.robotRoomList(first).catch((error: unknown): RoomPage => {
    log.warn('Robot chat rooms refresh skipped', error);
    return { items: [], hasNextPage: false };
  });
  const [robot, active, ended] = await Promise.all([
    robotPage,
    remote.weightSyncRoomList({ serviceNumberId, weight: 0, pageSize: ROOM_PAGE_SIZE }),
    remote.endRoomList(first),
  ]);
  return {
    robot: roomsOf(robot.items, serviceNumberId),
    ...separateServiceLists(
      roomsOf(active.items, serviceNumberId),
      roomsOf(ended.items, serviceNumberId),
    ),
  };
}
