// A chat window's mini-apps: the placements of its room, its message-menu entries, and the
// picker answered as closed when the window goes away.
import { useEffect } from 'react';
import type { ChatRoom } from '@/chat/chatTypes';
import { registerMessageAction } from '@/chat/messages/messageActions';
import { appListDisplayName } from '../placement';
import { cancelSharePicker } from '../room/shareTargetPicker';
import { openMessagePexo } from './openPexo';
import { useRoomPlacements, type RoomPlacements } from './roomPlacements';

export function usePexoRoom(room: ChatRoom | undefined): RoomPlacements {
  const placements = useRoomPlacements(room);
  const roomId = room?.id ?? '';
  const menuItems = placements.messageMenu;
  useEffect(() => {
    if (!roomId) return undefined;
    const removers = menuItems.map((item) =>
      registerMessageAction({
        id: `pexo:${roomId}:${item.id}`,
        rule: 'miniApp',
        label: appListDisplayName(item),
        appliesTo: (target) => target.id === roomId,
        run: ({ room: target, message }) => openMessagePexo(target, item, message),
      }),
    );
    return () => removers.forEach((remove) => remove());
  }, [roomId, menuItems]);
  useEffect(() => () => cancelSharePicker(roomId), [roomId]);
  return placements;
}
