// The room as a window's message rows see it. A refreshed or checked room comes as a new object;
// when only what the room list shows of it changed (its unread count and read mark, its last
// message and times, its pins, marks and draft, its load state), the rows keep the room they had
// and render nothing again.
import { useRef } from 'react';
import { alike } from '@/lib/alike';
import type { ChatRoom } from '../chatTypes';

/** What of a room its list shows and no message row reads. */
const LIST_FACTS: ReadonlySet<string> = new Set<keyof ChatRoom>([
  'lastMessage',
  'time',
  'updateTime',
  'lastSequence',
  'messageSource',
  'unreadCount',
  'isRead',
  'lastReadMessageId',
  'isPinned',
  'isFavorite',
  'isVip',
  'isMuted',
  'hasDraft',
  'draftText',
  'draftUpdatedAt',
  'hasFailed',
  'hydrationStatus',
]);

/** Whether the rows would show `next` as they show `shown`. */
export function sameForRows(shown: ChatRoom, next: ChatRoom): boolean {
  const keys = new Set([...Object.keys(shown), ...Object.keys(next)]);
  for (const key of keys) {
    if (LIST_FACTS.has(key)) continue;
    if (!alike(shown[key as keyof ChatRoom], next[key as keyof ChatRoom])) return false;
  }
  return true;
}

/** The room the rows are given: the one they had while it is the same for them. */
export function useRowRoom(room: ChatRoom | undefined): ChatRoom | undefined {
  const kept = useRef(room);
  if (room !== kept.current && !(room && kept.current && sameForRows(kept.current, room)))
    kept.current = room;
  return kept.current;
}
