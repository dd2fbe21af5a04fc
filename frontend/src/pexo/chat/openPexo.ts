// Opening a chat room's mini-apps: from the header, the embedded panel, a message's menu and a
// card's "pexo" action.
import { closeRightPanel, openRightPanel, useWindowPanelStore } from '@/chat/windows/panelStore';
import { roomPanelOf } from '@/chat/windows/roomPanel';
import type { ChatMessage, ChatRoom } from '@/chat/chatTypes';
import { pexoItemFromServer, type PexoItem } from '../pexoItem';
import { usePexoStore } from '../pexoStore';
import { refreshPexoOpenerRoom } from './roomHosts';
import { openEmbed, openRightTab, setEmbedTitle, type TabLocation } from './roomPexoStore';

/** Closes the room's own right panel when it is open; another room's panel stays. */
function closeRoomPanel(room: ChatRoom): void {
  if (useWindowPanelStore.getState().panelRoomId === room.id) closeRightPanel();
}

const messageOf = (message: ChatMessage) => ({
  id: message.id,
  type: message.type,
  text: message.text,
});

/** The tab goes into the customer panel in customer rooms, else into the mini-app panel. */
function showInPanel(room: ChatRoom, tab: Parameters<typeof openRightTab>[1]): void {
  openRightTab(room.id, tab);
  if (roomPanelOf(room) === 'customerProfile') openRightPanel(room.id);
  else closeRoomPanel(room);
  void refreshPexoOpenerRoom(room.id);
}

/** A header or overflow action: a right-panel tab, first and active. */
export function openHeaderPexo(room: ChatRoom, item: PexoItem, location: TabLocation): void {
  usePexoStore.getState().recordUsage(item.id);
  showInPanel(room, { item, location });
}

/** A message-menu item: a right-panel tab carrying the message. */
export function openMessagePexo(room: ChatRoom, item: PexoItem, message: ChatMessage): void {
  usePexoStore.getState().recordUsage(item.id);
  showInPanel(room, { item, location: 'MessageMenu', message: messageOf(message) });
}

/** An embedded item: the embedded panel on it; the right panel closes. */
export function openEmbedPexo(room: ChatRoom, item: PexoItem): void {
  usePexoStore.getState().recordUsage(item.id);
  void refreshPexoOpenerRoom(room.id);
  openEmbed(room.id, item.id);
  closeRoomPanel(room);
}

/** The mini-app of a card's "pexo" action, as a temporary item of the room. */
export function temporaryPexoItem(
  room: ChatRoom,
  app: { id: string; title: string; url: string },
): PexoItem | null {
  const number = room.serviceNumberId ?? room.businessId;
  return pexoItemFromServer({
    id: app.id,
    name: app.title,
    displayName: app.title,
    endPointUrl: app.url,
    displayType: 'Room',
    displayLocation: 'MessageMenu',
    supportDevice: 'Desktop',
    serviceNumberIds: number ? [number] : [],
    roomType: [room.roomType],
  });
}

/** Opens a card's mini-app in the right panel; the embedded panel closes without its title. */
export function openCardPexo(
  room: ChatRoom,
  message: ChatMessage,
  app: { id: string; title: string; url: string },
): void {
  const item = temporaryPexoItem(room, app);
  if (!item) return;
  setEmbedTitle(room.id, null);
  showInPanel(room, {
    item,
    location: 'MessageMenu',
    message: messageOf(message),
    temporary: true,
  });
}
