// Reminder presets of the memo dialog and the reminder states of the list.

export type ReminderPreset = 'none' | '10m' | '1h' | '1d' | '1w' | '1M' | 'custom';

export const PRESET_MINUTES: Record<Exclude<ReminderPreset, 'none' | 'custom'>, number> = {
  '10m': 10,
  '1h': 60,
  '1d': 1440,
  '1w': 10080,
  '1M': 43200,
};

const MINUTE = 60_000;
const RECOGNISED_WITHIN = 5 * MINUTE;

/** A preset adds its minutes to the later of now and the current reminder. */
export function applyPreset(
  preset: keyof typeof PRESET_MINUTES,
  current: number | undefined,
  now: number,
): number {
  return Math.max(now, current ?? now) + PRESET_MINUTES[preset] * MINUTE;
}

/** The preset a shown value stands for: within 5 minutes of that preset from now, else custom. */
export function presetOf(value: number | undefined, now: number): ReminderPreset {
  if (value === undefined) return 'none';
  for (const [preset, minutes] of Object.entries(PRESET_MINUTES)) {
    if (Math.abs(value - (now + minutes * MINUTE)) <= RECOGNISED_WITHIN)
      return preset as ReminderPreset;
  }
  return 'custom';
}

export type ReminderState = 'upcoming' | 'overdue' | 'none';

/** Overdue only while the memo is open. */
export function reminderState(
  todo: { reminderTime?: number; status: 'pending' | 'completed' },
  now: number,
): ReminderState {
  if (todo.reminderTime === undefined) return 'none';
  return todo.reminderTime < now && todo.status !== 'completed' ? 'overdue' : 'upcoming';
}

const pad = (n: number) => String(n).padStart(2, '0');

/** YYYY-MM-DD HH:mm:ss in local time. */
export function reminderText(time: number): string {
  const d = new Date(time);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}
