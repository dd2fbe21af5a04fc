// Shell events the front end listens to, and the owner-safe way to listen to them.
import { listen } from '@lumo/page-api';
import { createLogger } from '@/lib/logger';
import { isDesktopShell } from './invoker';
import { parseTaskbarHiddenState } from './windows';
import type { NotificationClick, TaskbarHiddenState } from './shellTypes';

export const SHELL_EVENTS = {
  updateUnreadCount: 'update-unread-count',
  widgetContextMenuClose: 'widget-context-menu-close',
  mainWindowTaskbarHiddenChanged: 'main-window-taskbar-hidden-changed',
  messageNotificationClick: 'message-notification-click',
  captureScreenshotShortcut: 'capture-screenshot-shortcut',
  deepLinkNewUrl: 'deep-link://new-url',
  pexoBridgeRequest: 'pexo-bridge-request',
  callShareOverlayState: 'call-share-overlay-state',
  callShareOverlayAction: 'call-share-overlay-action',
} as const;

const log = createLogger('ShellEvents');

/**
 * Listens to a shell event for as long as its owner wants. The returned function removes the
 * listener; called before registration has finished, it removes the listener as soon as it
 * completes. Outside the shell nothing is registered.
 */
export function subscribeShellEvent<T>(
  event: string,
  handler: (payload: T) => void,
  onError?: (error: unknown) => void,
): () => void {
  if (!isDesktopShell()) return () => undefined;
  let removed = false;
  let unlisten: (() => void) | null = null;
  listen<T>(event, (delivered) => {
    if (!removed) handler(delivered.payload);
  }).then(
    (remove) => {
      if (removed) remove();
      else unlisten = remove;
    },
    (error: unknown) => {
      if (onError) onError(error);
      else log.warn(`listen ${event} failed`, error);
    },
  );
  return () => {
    removed = true;
    unlisten?.();
    unlisten = null;
  };
}

/** A notification click with a non-blank room; both ids trimmed, an empty message id dropped. */
export function parseNotificationClick(payload: unknown): NotificationClick | null {
  if (!payload || typeof payload !== 'object') return null;
  const { roomId, messageId } = payload as { roomId?: unknown; messageId?: unknown };
  const room = typeof roomId === 'string' ? roomId.trim() : '';
  if (!room) return null;
  const message = typeof messageId === 'string' ? messageId.trim() : '';
  return message ? { roomId: room, messageId: message } : { roomId: room };
}

export function parseTaskbarHiddenEvent(payload: unknown): TaskbarHiddenState | undefined {
  return parseTaskbarHiddenState(payload);
}
