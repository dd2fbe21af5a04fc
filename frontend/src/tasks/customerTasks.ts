// The tasks of one customer, as a service room's task card and the customer's task list show
// them: the tasks whose related or customer room is the room, or whose customer is the
// customer; archived ones last; the due date in its short form.
import type { TaskRecord } from './taskTypes';

export interface CustomerOfTasks {
  /** The customer's service room. */
  roomId?: string | null;
  customerId?: string | null;
}

export function customerTasksOf(
  tasks: readonly TaskRecord[],
  { roomId, customerId }: CustomerOfTasks,
): TaskRecord[] {
  const matches = tasks.filter(
    (task) =>
      (roomId && (task.relatedChatRoomId === roomId || task.customerRoomId === roomId)) ||
      (customerId && task.customerId === customerId),
  );
  return [
    ...matches.filter((task) => task.status !== 'Delete'),
    ...matches.filter((task) => task.status === 'Delete'),
  ];
}

const pad = (n: number) => String(n).padStart(2, '0');

/** Month/day within the current year, else year/month/day. */
export function shortDueText(due: number, now: number): string {
  const day = new Date(due);
  const monthDay = `${pad(day.getMonth() + 1)}/${pad(day.getDate())}`;
  return day.getFullYear() === new Date(now).getFullYear()
    ? monthDay
    : `${day.getFullYear()}/${monthDay}`;
}
