// The team room's list of services waiting to be continued: the entries read from the server,
// which service number a team room shows and when its list may load, and whether the panel opens.
import { HANDOVER_EVENT_NAMES } from '@/realtime/pushCatalogue';
import { isRecord } from '../messageContent';
import { handoverReasonText } from './serviceRules';

export interface TransferReminder {
  id: string;
  roomId: string;
  roomName: string;
  roomAvatarId: string;
  sponsorId: string;
  sponsorName: string;
  reason: string;
  /** The reason's text, or the code when it has none. */
  reasonText: string;
  acceptorId: string;
  serviceNumberId: string;
  createTime: number | null;
  updateTime: number | null;
}

const textOf = (value: unknown) =>
  typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
const timeOf = (value: unknown) => {
  const time = typeof value === 'string' && value.trim() ? Number(value) : value;
  return typeof time === 'number' && Number.isFinite(time) ? time : null;
};

/** An entry of the list; null for one without id or room. */
export function transferReminderOf(raw: unknown): TransferReminder | null {
  if (!isRecord(raw)) return null;
  const id = textOf(raw.id);
  const roomId = textOf(raw.roomId);
  if (!id || !roomId) return null;
  const reason = textOf(raw.reason);
  return {
    id,
    roomId,
    roomName: textOf(raw.roomName),
    roomAvatarId: textOf(raw.roomAvatarId),
    sponsorId: textOf(raw.sponsorId),
    sponsorName: textOf(raw.sponsorName),
    reason,
    reasonText: handoverReasonText(reason),
    acceptorId: textOf(raw.acceptorId),
    serviceNumberId: textOf(raw.serviceNumberId),
    createTime: timeOf(raw.createTime),
    updateTime: timeOf(raw.updateTime),
  };
}

export interface LoadGuards {
  /** The team room's own service number, if it has one. */
  roomServiceNumberId: string | null | undefined;
  currentServiceNumberId: string | null;
  signInInitializing: boolean;
  tenantSwitchSuppressed: boolean;
}

/** The service number whose list a team room loads; null while it may not load. */
export function reminderServiceNumber(guards: LoadGuards): string | null {
  if (guards.signInInitializing || guards.tenantSwitchSuppressed) return null;
  const own = guards.roomServiceNumberId?.trim() || null;
  const current = guards.currentServiceNumberId?.trim() || null;
  if (own && current && own !== current) return null;
  return own ?? current;
}

/** What triggered a load: the dock is the user's own ask, everything else opens on its own. */
export type ReminderSource = 'enter' | 'notice' | 'focus' | 'dock';

/** Whether the panel is open after a load answered `count` entries. */
export function panelOpenAfterLoad(
  source: ReminderSource,
  count: number,
  was: { panelOpen: boolean; closedByUser: boolean },
): boolean {
  if (count === 0) return false;
  if (source === 'dock') return true;
  return was.panelOpen || !was.closedByUser;
}

export const TRANSFER_NOTICE_EVENTS: ReadonlySet<string> = HANDOVER_EVENT_NAMES;
