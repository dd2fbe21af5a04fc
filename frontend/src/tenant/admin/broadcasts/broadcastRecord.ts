// Broadcast records as the server lists them, their status, the actions a card offers, the
// delivery figures and the channel's name.
type Json = Record<string, unknown>;

export interface BroadcastContentItem {
  index: number;
  type: string;
  /** The JSON text the server keeps (an object from the server is written back as text). */
  content: string;
}

export interface BroadcastRecord {
  id: string;
  name: string;
  remark: string;
  status: string;
  /** Epoch ms; 0 for immediate sending. */
  broadcastTime: number;
  /** Blank for the preset channel. */
  channel: string;
  labelIds: string[];
  matchLogic: 'AND' | 'OR';
  content: BroadcastContentItem[];
  targetCustomerCount?: number;
  successCount?: number;
  failedCount?: number;
  successRate?: number;
  createTime?: number;
  updateTime?: number;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** A number the value parses to; absent for anything else. */
export function numberOf(value: unknown): number | undefined {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean')
    return undefined;
  const number = Number(value);
  return Number.isFinite(number) ? number : undefined;
}

const contentText = (value: unknown): string =>
  typeof value === 'string'
    ? value
    : value === undefined || value === null
      ? ''
      : JSON.stringify(value);

export function broadcastOf(raw: unknown): BroadcastRecord | null {
  if (!raw || typeof raw !== 'object') return null;
  const record = raw as Json;
  const id = text(record.id);
  const name = text(record.name);
  if (!id || !name) return null;
  const target = numberOf(record.targetCustomerCount) ?? numberOf(record.totalCount);
  const successCount = numberOf(record.successCount);
  const rate =
    numberOf(record.successRate) ??
    (successCount !== undefined && target !== undefined && target > 0
      ? successCount / target
      : undefined);
  const content = (Array.isArray(record.content) ? record.content : [])
    .filter((item): item is Json => !!item && typeof item === 'object')
    .map((item, position) => ({
      index: numberOf(item.index) ?? position + 1,
      type: text(item.type),
      content: contentText(item.content),
    }));
  return {
    id,
    name,
    remark: text(record.remark),
    status: text(record.status),
    broadcastTime: numberOf(record.broadcastTime) ?? 0,
    channel: text(record.channel).trim(),
    labelIds: (Array.isArray(record.labelIds) ? record.labelIds : [])
      .map((label) => (typeof label === 'string' ? label.trim() : ''))
      .filter(Boolean),
    matchLogic: text(record.matchLogic).trim().toUpperCase() === 'AND' ? 'AND' : 'OR',
    content,
    targetCustomerCount: target,
    successCount,
    failedCount: numberOf(record.failedCount) ?? numberOf(record.failCount),
    successRate: rate,
    createTime: numberOf(record.createTime),
    updateTime: numberOf(record.updateTime),
  };
}

export type BroadcastStatus = 'done' | 'reserved' | 'scheduled' | 'failed' | 'running';

export function broadcastStatusOf(record: BroadcastRecord, now: number): BroadcastStatus {
  const status = record.status.toLowerCase();
  if (['done', 'success', 'complete'].some((word) => status.includes(word))) return 'done';
  if (status.includes('will') || status.includes('pending')) return 'reserved';
  if (record.broadcastTime > now) return 'scheduled';
  if (status.includes('fail') || status.includes('error')) return 'failed';
  return 'running';
}

/** Done-like or running broadcasts are only viewed; others may be edited and deleted. */
export function broadcastEditable(record: BroadcastRecord): boolean {
  const status = record.status.toLowerCase();
  return !['done', 'success', 'complete', 'doing', 'progress', 'running', 'active'].some((word) =>
    status.includes(word),
  );
}

const grouped = (value: number) => value.toLocaleString('en-US');

export interface DeliveryFigures {
  recipients: string;
  success: string;
  failed: string;
  rate: string;
}

export function deliveryFiguresOf(record: BroadcastRecord, estimate: number): DeliveryFigures {
  const recipients = record.targetCustomerCount ?? estimate;
  const known =
    record.successCount !== undefined ||
    record.failedCount !== undefined ||
    record.successRate !== undefined;
  if (!known) return { recipients: grouped(recipients), success: '--', failed: '--', rate: '--' };
  const success = record.successCount ?? 0;
  let rate = '--';
  if (record.successRate !== undefined) rate = `${(record.successRate * 100).toFixed(1)}%`;
  else if (recipients > 0) rate = `${((success / recipients) * 100).toFixed(1)}%`;
  return {
    recipients: grouped(recipients),
    success: grouped(success),
    failed: grouped(record.failedCount ?? 0),
    rate,
  };
}

const CHANNEL_NAMES: Record<string, string> = {
  line: 'Line',
  facebook: 'Facebook',
  instagram: 'Instagram',
  tivra: 'Tivra',
};

/** The channel's name; blank is the default channel (null here, for the caller's text). */
export function channelNameOf(channel: string): string | null {
  const trimmed = channel.trim();
  if (!trimmed) return null;
  return CHANNEL_NAMES[trimmed.toLowerCase()] ?? trimmed;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** YYYY-MM-DD HH:mm in local time. */
export function minuteText(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** YYYY-MM-DDTHH:mm in local time, as a date-time input holds it. */
export const localInputText = (ms: number): string => minuteText(ms).replace(' ', 'T');

/** The moment of a local date-time text; null when it does not parse. */
export function parseLocalInput(value: string): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(value.trim());
  if (!match) return null;
  const [y, mo, d, h, mi] = match.slice(1).map(Number) as [number, number, number, number, number];
  const date = new Date(y, mo - 1, d, h, mi);
  return Number.isNaN(date.getTime()) ? null : date.getTime();
}

export const isPastInput = (value: string, now: number): boolean => {
  const at = parseLocalInput(value);
  return at !== null && at < now;
};

/** The time a card shows: the update time, else the broadcast time; none for immediate. */
export const cardTimeOf = (record: BroadcastRecord): number | null =>
  record.updateTime || record.broadcastTime || null;
