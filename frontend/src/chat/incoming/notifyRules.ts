// Whether an incoming message is announced: the notify decision, the sound and the desktop
// notification, from the sender, the main window's hidden state, the active window and settings.
import type { ChatMessage } from '../chatTypes';

/** The main window's hidden state: "pending" until the shell first answers. */
export type MainWindowState = 'pending' | 'visible' | 'hidden';

export interface NotifyFacts {
  mainWindow: MainWindowState;
  activeRoomId: string | null;
  messageSoundEnabled: boolean;
  systemNotificationEnabled: boolean;
}

export interface Announcement {
  notify: boolean;
  sound: boolean;
  desktop: boolean;
}

const QUIET_SENDERS = new Set(['me', 'agent', 'system']);

/** `roomId` is the room the message was filed under. */
export function announcementOf(
  message: ChatMessage,
  roomId: string,
  facts: NotifyFacts,
): Announcement {
  const hidden = facts.mainWindow === 'hidden';
  const notify =
    !QUIET_SENDERS.has(message.sender) &&
    message.type !== 'event' &&
    (hidden || roomId !== facts.activeRoomId);
  return {
    notify,
    sound: notify && facts.messageSoundEnabled && (!hidden || facts.systemNotificationEnabled),
    desktop: notify && hidden && facts.systemNotificationEnabled,
  };
}
