// The account badge (dock, tray, widget) from the real-time channel: a message Create carrying
// the account's badge count sends that count; a reconnection sends the last count again.
import { createLogger } from '@/lib/logger';
import { MESSAGE_NAME, NOTICE_NAME, type SocketEnvelope } from '@/realtime/socketEnvelope';
import type { ConnectionStateChange } from '@/realtime/socketClient';
import { projectUnreadCount, unreadProjection } from '@/shell';
import { isRecord, parseObject } from '../messageContent';

const log = createLogger('AccountBadgeUnread');

/** The `unread.badgeUnreadCount` of a message Create (in its content or content message). */
export function badgeCountOf(envelope: SocketEnvelope): number | null {
  const isMessage =
    envelope.name === MESSAGE_NAME ||
    (envelope.name === NOTICE_NAME && envelope.code === 'Message');
  if (!isMessage || envelope.event !== 'Create') return null;
  const content = parseObject(envelope.content);
  if (!content) return null;
  const inner = parseObject(content.message);
  for (const source of [content, inner]) {
    const unread = source ? parseObject(source.unread) : null;
    const count = isRecord(unread) ? unread.badgeUnreadCount : undefined;
    if (typeof count === 'number' && Number.isFinite(count)) return count;
  }
  return null;
}

export function accountBadgeListener(envelope: SocketEnvelope): void {
  const count = badgeCountOf(envelope);
  if (count === null) return;
  void projectUnreadCount(count);
}

/** A reconnection (reconnecting → connected) sends the last count again, forced. */
export function accountBadgeOnReconnect(change: ConnectionStateChange): void {
  if (change.current !== 'connected' || change.previous !== 'reconnecting') return;
  const last = unreadProjection.lastSent;
  if (last === null) return;
  log.info('badge sent again after reconnect', { count: last });
  void projectUnreadCount(last, { force: true });
}
