// The chat store's real-time half: every message from the all-rooms subscription is filed under
// its room, announced (sound, desktop notification) when the user should notice it, applied to
// the lists and the open window, and read automatically when the user is looking at the room.
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { useDesktopSettingsStore } from '@/settings/desktopSettings';
import { readNotificationSettings } from '@/settings/notificationSettings';
import {
  parseNotificationClick,
  SHELL_EVENTS,
  showMessageNotification,
  subscribeShellEvent,
} from '@/shell';
import { currentTenantId } from '../chatScope';
import {
  activeRoomIdOf,
  openRoomIdsOf,
  setHighlightedMessage,
  useWindowStore,
} from '../stores/windowStore';
import { refreshRoom } from '../roomList/roomUpdates';
import { setRealtimeHooks } from './realtimeSync';
import { useRoomListStore } from '../stores/roomListStore';
import type { ChatMessage } from '../chatTypes';
import { notificationSoundService } from '../sound/notificationSoundService';
import { applyEventPatch, applyToLists, needsRefresh, resolveRoomId } from './applyMessage';
import {
  followMainWindowState,
  mainWindowState,
  onMainWindowStateChange,
  stopFollowingMainWindowState,
} from './mainWindowState';
import { trackIncoming } from './incomingWork';
import { announcementOf } from './notifyRules';
import {
  autoRead,
  countIncoming,
  markRoomAsRead,
  releaseWaitingAutoReads,
  resetReadState,
} from './readState';
import { mergeWindowMessage, openRoomWindow, showMessagesView } from './windowView';

const log = createLogger('ChatStore');

async function notifyDesktop(message: ChatMessage, roomId: string): Promise<void> {
  const body = message.text.trim() || translate('chat:incoming.notificationEmptyBody');
  try {
    const result = await showMessageNotification({
      title: translate('chat:incoming.notificationTitle'),
      body,
      roomId,
      messageId: message.id,
    });
    if (!result.ok) log.warn('show message notification rejected', { error: result.error });
  } catch (error) {
    log.warn('show message notification failed', { error: String(error) });
  }
}

/** One message of the all-rooms subscription, in arrival order. */
export function handleIncomingMessage(message: ChatMessage): void {
  const windows = useWindowStore.getState();
  const snapshots = useRoomListStore.getState().roomSnapshotsById;
  const roomId = resolveRoomId(message, openRoomIdsOf(windows), snapshots);
  const known = snapshots[roomId];
  countIncoming(roomId);

  const sound = readNotificationSettings(currentTenantId());
  const announcement = announcementOf(message, roomId, {
    mainWindow: mainWindowState(),
    activeRoomId: activeRoomIdOf(windows),
    messageSoundEnabled: sound.messageSoundEnabled,
    systemNotificationEnabled:
      useDesktopSettingsStore.getState().settings.systemNotificationEnabled,
  });
  if (announcement.sound)
    void trackIncoming(notificationSoundService().playMessageSound(sound.messageSoundId));
  if (announcement.desktop) void trackIncoming(notifyDesktop(message, roomId));

  if (openRoomIdsOf(windows).includes(message.roomId)) {
    applyEventPatch(message, message.roomId);
  } else {
    applyToLists(message, roomId);
    if (openRoomIdsOf(windows).includes(roomId)) mergeWindowMessage(roomId, message);
  }

  autoRead(message, roomId);

  if (needsRefresh(known, roomId)) {
    log.info('[ChatListCounts][message-refresh-room-trigger]', { roomId });
    void trackIncoming(refreshRoom(roomId, { silent: true }));
  }
}

/**
 * Opens and focuses the room a notification names, highlighting its message, on the messages
 * view: the user clicked to see that conversation, wherever the page was.
 */
export async function openRoomFromNotification(roomId: string, messageId?: string): Promise<void> {
  try {
    // the highlight first: the window's list scrolls to it once the messages are in
    if (messageId) setHighlightedMessage(roomId, messageId);
    const opening = openRoomWindow(roomId);
    showMessagesView();
    const room = await opening;
    if (room && (room.unreadCount ?? 0) > 0 && room.roomType !== 'BUSINESS')
      await markRoomAsRead(roomId);
  } catch (error) {
    log.warn('open room from message notification failed', { roomId, error: String(error) });
  }
}

let shellSubscriptions: Array<() => void> = [];

function started(): void {
  if (shellSubscriptions.length > 0) return;
  shellSubscriptions = [
    subscribeShellEvent<unknown>(SHELL_EVENTS.messageNotificationClick, (payload) => {
      const click = parseNotificationClick(payload);
      if (click) void trackIncoming(openRoomFromNotification(click.roomId, click.messageId));
    }),
    onMainWindowStateChange(releaseWaitingAutoReads),
  ];
  followMainWindowState();
}

function stopped(): void {
  for (const stop of shellSubscriptions) stop();
  shellSubscriptions = [];
  stopFollowingMainWindowState();
  resetReadState();
}

/** Hooks the pipeline into the store's real-time subscription. */
export function installIncomingPipeline(): void {
  setRealtimeHooks({ started, message: handleIncomingMessage, stopped });
}

export function uninstallIncomingPipeline(): void {
  stopped();
  setRealtimeHooks(null);
}
