// The board's rules: the owner filter, the two orders, overdue, the form's limits and the
// pre-filled task of a chat message.
import type { TaskRecord } from './taskTypes';

export type OwnerFilter = 'all' | 'mine' | 'others';

export function filterByOwner(
  tasks: TaskRecord[],
  filter: OwnerFilter,
  me: string | null,
): TaskRecord[] {
  const live = tasks.filter((task) => task.status !== 'Delete');
  if (filter === 'all' || !me) return live;
  return live.filter((task) => (filter === 'mine' ? task.ownerId === me : task.ownerId !== me));
}

/** Pinned first, then the earliest due date (none last), then the newest update. */
export function inProgressOrder(a: TaskRecord, b: TaskRecord): number {
  if (a.isPinned !== b.isPinned) return a.isPinned ? -1 : 1;
  const dueA = a.dueDate ?? Number.POSITIVE_INFINITY;
  const dueB = b.dueDate ?? Number.POSITIVE_INFINITY;
  if (dueA !== dueB) return dueA < dueB ? -1 : 1;
  return b.lastUpdateTime - a.lastUpdateTime;
}

/** Unread first, then the newest completion (else update). */
export function completedOrder(a: TaskRecord, b: TaskRecord): number {
  const unreadA = a.unreadCount > 0;
  const unreadB = b.unreadCount > 0;
  if (unreadA !== unreadB) return unreadA ? -1 : 1;
  return (b.completedAt ?? b.lastUpdateTime) - (a.completedAt ?? a.lastUpdateTime);
}

export function boardGroups(tasks: TaskRecord[]): { open: TaskRecord[]; done: TaskRecord[] } {
  return {
    open: tasks.filter((t) => t.status === 'in_progress').sort(inProgressOrder),
    done: tasks.filter((t) => t.status === 'completed').sort(completedOrder),
  };
}

export const isOverdue = (task: TaskRecord, now: number) =>
  task.status === 'in_progress' && task.dueDate !== undefined && task.dueDate < now;

export const NAME_LIMIT = 50;
export const DESCRIPTION_LIMIT = 2000;

/** Text length in code points, as the counters show it. */
export const codePoints = (text: string) => [...text].length;
export const clipCodePoints = (text: string, limit: number) => [...text].slice(0, limit).join('');

/** The years the due-date picker offers: two before to eight after the current one. */
export function pickerYears(now: number): number[] {
  const year = new Date(now).getFullYear();
  return Array.from({ length: 11 }, (_, i) => year - 2 + i);
}

const pad = (n: number) => String(n).padStart(2, '0');

export function dateTimeText(time: number | undefined): string {
  if (time === undefined) return '-';
  const d = new Date(time);
  return `${d.getFullYear()}/${pad(d.getMonth() + 1)}/${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export const DAY_MS = 86_400_000;

/** A task made from a chat message: its first 30 characters, all of it, due in 7 days. */
export function taskPrefillFromMessage(
  message: { text: string },
  room: { id: string; customerId?: string; name?: string },
  now: number,
) {
  return {
    taskName: clipCodePoints(message.text.trim(), 30),
    description: message.text,
    dueDate: now + 7 * DAY_MS,
    relatedChatRoomId: room.id,
    customerRoomId: room.id,
    customerId: room.customerId,
    customerName: room.name,
  };
}
