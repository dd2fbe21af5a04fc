// The mini-apps of each place in one chat room, most recently used first.
import { useEffect, useMemo } from 'react';
import type { ChatRoom } from '@/chat/chatTypes';
import { forPlacement, type PlacementRoom } from '../placement';
import type { PexoItem } from '../pexoItem';
import { usePexoStore } from '../pexoStore';
import type { RecentUsage } from '../recentUsage';

export interface RoomPlacements {
  toolbar: PexoItem[];
  extend: PexoItem[];
  embed: PexoItem[];
  messageMenu: PexoItem[];
  /** The customer panel's items: profile items, then contact-index items, each id once. */
  profile: PexoItem[];
}

export const placementRoomOf = (room: ChatRoom): PlacementRoom => ({
  serviceNumberId: room.serviceNumberId,
  businessId: room.businessId,
  type: room.roomType,
});

export function roomPlacementsOf(
  items: readonly PexoItem[],
  where: PlacementRoom,
  usage: RecentUsage,
): RoomPlacements {
  const profile = [
    ...forPlacement(items, 'CustomerProfile', where, usage),
    ...forPlacement(items, 'ContactIndex', where, usage),
  ].filter((item, index, all) => all.findIndex((other) => other.id === item.id) === index);
  return {
    toolbar: forPlacement(items, 'Toolbar', where, usage),
    extend: forPlacement(items, 'Extend', where, usage),
    embed: forPlacement(items, 'Embed', where, usage),
    messageMenu: forPlacement(items, 'MessageMenu', where, usage),
    profile,
  };
}

/** The room's placements; the list is loaded when the window mounts. */
const NOWHERE: RoomPlacements = {
  toolbar: [],
  extend: [],
  embed: [],
  messageMenu: [],
  profile: [],
};

export function useRoomPlacements(room: ChatRoom | undefined): RoomPlacements {
  const items = usePexoStore((state) => state.items);
  const usage = usePexoStore((state) => state.recentUsage);
  useEffect(() => {
    void usePexoStore.getState().loadItems();
  }, []);
  const serviceNumberId = room?.serviceNumberId;
  const businessId = room?.businessId;
  const roomType = room?.roomType;
  return useMemo(
    () =>
      roomType
        ? roomPlacementsOf(items, { serviceNumberId, businessId, type: roomType }, usage)
        : NOWHERE,
    [items, usage, serviceNumberId, businessId, roomType],
  );
}
