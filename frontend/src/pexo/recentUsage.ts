// When each mini-app was last used, kept in local storage for the placement order.
import { readStoredJson, writeStoredJson } from '@/settings/storedJson';

export const RECENT_USAGE_KEY = 'pexo.recentUsage.v1';

export type RecentUsage = Record<string, number>;

/** The stored map; entries that are not positive finite numbers, and anything unreadable, are left out. */
export function readRecentUsage(): RecentUsage {
  const { value } = readStoredJson(RECENT_USAGE_KEY);
  if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
  const usage: RecentUsage = {};
  for (const [id, time] of Object.entries(value as Record<string, unknown>)) {
    if (typeof time === 'number' && Number.isFinite(time) && time > 0) usage[id] = time;
  }
  return usage;
}

export function writeRecentUsage(usage: RecentUsage): void {
  writeStoredJson(RECENT_USAGE_KEY, usage);
}
