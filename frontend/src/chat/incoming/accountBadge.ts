// The account badge (dock, tray, widget) from the real-time channel: a message Create carrying
// the account's badge count sends that count; a reconnection sends the last count again.
import { createLogger } from '@/lib/logger';
import { pagePushes } from '@/realtime/pagePushes';
import type { MessageContent } from '@/realtime/pushCatalogue';
import type { ConnectionStateChange } from '@/realtime/socketClient';
import { onChannelState } from '@/realtime/socketSession';
import { projectUnreadCount, unreadProjection } from '@/shell';
import { isRecord, parseObject } from '../messageContent';

const log = createLogger('AccountBadgeUnread');

/** The `unread.badgeUnreadCount` of a message Create's content (or its content message). */
export function badgeCountOf(content: MessageContent): number | null {
  const inner = parseObject(content.message);
  for (const source of [content, inner]) {
    const unread = source ? parseObject(source.unread) : null;
    const count = isRecord(unread) ? unread.badgeUnreadCount : undefined;
    if (typeof count === 'number' && Number.isFinite(count)) return count;
  }
  return null;
}

/** A reconnection (reconnecting → connected) sends the last count again, forced. */
export function accountBadgeOnReconnect(change: ConnectionStateChange): void {
  if (change.current !== 'connected' || change.previous !== 'reconnecting') return;
  const last = unreadProjection.lastSent;
  if (last === null) return;
  log.info('badge sent again after reconnect', { count: last });
  void projectUnreadCount(last, { force: true });
}

let installed = false;

/** The badge follows the page's message Creates and its channel's reconnections. */
export function installAccountBadge(): void {
  if (installed) return;
  installed = true;
  pagePushes.on('messageCreate', (push) => {
    const count = badgeCountOf(push.content);
    if (count !== null) void projectUnreadCount(count);
  });
  onChannelState(accountBadgeOnReconnect);
}
