// Conversations the user can read but not write to: the notice that replaces the composer.
import { STOPPED_SESSIONS, type ChatRoom } from '../chatTypes';

export type ReadOnlyNotice =
  'taskArchived' | 'lineGroupLeft' | 'lineGroupPushDisabled' | 'merged' | 'facebookExpired';

export interface ReadOnlyFacts {
  /** The tenant's LINE channel allows sending to LINE groups. */
  allowLineGroupSend?: boolean;
  /** The task of a task room is archived or gone. */
  taskClosed?: boolean;
}

const isEnded = (room: ChatRoom) =>
  room.status === 'completed' ||
  (room.sessionStatus !== undefined && STOPPED_SESSIONS.has(room.sessionStatus));

/** The current channel of an ended service, lower-cased: the appointed one, else the session's. */
export function currentServiceChannel(room: ChatRoom): string | null {
  const session = room.serviceRoomCheckData?.lastSession;
  const channel = session?.appointChannel || session?.channel;
  return channel ? channel.toLowerCase() : null;
}

function channelAvailable(room: ChatRoom, channel: string): boolean {
  const list = room.serviceRoomCheckData?.channelActiveArray ?? [];
  const entry = list.find((item) => item.channel?.toLowerCase() === channel);
  return Boolean(entry) && entry!.isAvailable !== false;
}

export function readOnlyNoticeOf(room: ChatRoom, facts: ReadOnlyFacts = {}): ReadOnlyNotice | null {
  if (room.roomType === 'BUSINESS' && facts.taskClosed) return 'taskArchived';
  if (room.roomType === 'LINE_GROUP') {
    if (room.status === 'Delete') return 'lineGroupLeft';
    if (facts.allowLineGroupSend !== true) return 'lineGroupPushDisabled';
  }
  if (room.mergeTargetRoomId) return 'merged';
  if (
    room.roomType === 'SERVICES' &&
    isEnded(room) &&
    currentServiceChannel(room) === 'facebook' &&
    !channelAvailable(room, 'facebook')
  )
    return 'facebookExpired';
  return null;
}
