// What the hosts of a chat room's mini-apps are built with: the opener from the room's latest
// snapshot, the room's chat, the callbacks that change the window, and when the token goes out.
import { focusRoomComposer } from '@/chat/windows/composerFocus';
import { isForwardableRoom } from '@/chat/actions/forwardTargets';
import { targetScope } from '@/chat/actions/ForwardDialog';
import { currentEmployeeId } from '@/chat/chatScope';
import { knownRoom } from '@/chat/stores/roomListStore';
import { loadRooms } from '@/chat/roomList/roomLoading';
import { refreshRoom } from '@/chat/roomList/roomUpdates';
import { changeComposerText } from '@/chat/composer/composerStore';
import { roomPanelOf } from '@/chat/windows/roomPanel';
import { createLogger } from '@/lib/logger';
import type { PexoHostCallbacks } from '../pexoHost';
import type { PexoItem } from '../pexoItem';
import { appListOpener, type PexoOpener } from '../pexoProfile';
import { usePexoStore } from '../pexoStore';
import { resolvePexoUrl } from '../pexoUrls';
import { chatRoomAccess, type PexoRoomAccess } from '../room/roomAccess';
import { roomOpenerOf } from '../room/roomOpener';
import { sharePexoPayload } from '../room/sharePayload';
import { createShareTargetPicker, openSharePicker } from '../room/shareTargetPicker';
import {
  closeEmbed,
  closeRightTab,
  setEmbedTitle,
  setPexoBadge,
  setPexoTitle,
  setPexoUnread,
  type TabMessage,
} from './roomPexoStore';

const log = createLogger('[PEXO]');

const customerRoom = (roomId: string) => {
  const room = knownRoom(roomId);
  return !!room && roomPanelOf(room) === 'customerProfile';
};

export interface RoomHostSetup {
  opener: () => PexoOpener;
  rooms: PexoRoomAccess;
  callbacks: PexoHostCallbacks;
  /** Whether the page may be given the session token. */
  tokenAllowed: boolean;
}

/** Re-reads the room from the server; the openers read the new snapshot from then on. */
export async function refreshPexoOpenerRoom(roomId: string): Promise<void> {
  const room = await refreshRoom(roomId, { silent: true });
  if (!room) log.warn('error refreshPexoOpenerRoom', { roomId });
}

/** The origins of the tenant's listed mini-apps. */
function listedOrigins(): Set<string> {
  const origins = new Set<string>();
  for (const item of usePexoStore.getState().items) {
    const address = resolvePexoUrl(item.url, {});
    if (address) origins.add(address.origin);
  }
  return origins;
}

/**
 * A listed item gets the token; a card's temporary mini-app only when it comes from the origin of
 * one of the tenant's listed mini-apps.
 */
export function mayReceiveToken(item: PexoItem, temporary: boolean): boolean {
  if (!temporary) return true;
  const address = resolvePexoUrl(item.url, {});
  return !!address && listedOrigins().has(address.origin);
}

export function roomHostSetup(
  roomId: string,
  item: PexoItem,
  options: { place: 'tab' | 'embed'; message?: TabMessage; temporary?: boolean },
): RoomHostSetup {
  const rooms = chatRoomAccess(() => roomId);
  const opener = () => {
    const room = knownRoom(roomId);
    if (!room) return appListOpener(item.id);
    return roomOpenerOf(room, {
      source: options.message ? 'message' : 'roomToolbar',
      message: options.message,
      userId: currentEmployeeId() ?? undefined,
      pexoId: item.id,
    });
  };
  const callbacks: PexoHostCallbacks = {
    onClose: () => {
      if (options.place === 'embed') closeEmbed(roomId);
      else closeRightTab(roomId, item.id, { toDetails: customerRoom(roomId) });
    },
    onUnreadChange: (count) => setPexoUnread(roomId, item.id, count),
    onBadgeStateChange: (on) => setPexoBadge(roomId, item.id, on),
    onTitleChange: (title) => {
      setPexoTitle(roomId, item.id, title);
      if (options.place === 'embed') setEmbedTitle(roomId, title);
    },
    onSelectMessage: (text) => {
      changeComposerText(roomId, text, text.length);
      focusRoomComposer(roomId);
    },
    onShareMessage: (payload) => sharePexoPayload(payload),
    onShareTargetPicker: createShareTargetPicker({
      room: () => knownRoom(roomId) ?? null,
      access: rooms,
      forwardable: (room) => isForwardableRoom(room, targetScope()),
      reloadRooms: () => loadRooms({ silent: true, source: 'pexo-share-picker' }),
      pick: openSharePicker,
    }),
  };
  return {
    opener,
    rooms,
    callbacks,
    tokenAllowed: mayReceiveToken(item, options.temporary ?? false),
  };
}
