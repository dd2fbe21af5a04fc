// Replays the notices an account missed while offline: OfflineMessageList page by page, each
// page's items ordered by time and sequence, repeats within one replay dropped, every item
// dispatched as a replayed envelope, and each page cleaned on the server once handled.
import { createLogger } from '@/lib/logger';
import type { SocketEnvelope } from './socketEnvelope';

const log = createLogger('Realtime');

export interface OfflineItem {
  id?: string | null;
  key?: string | null;
  sequence?: number | null;
  createTime?: number | null;
  data?: unknown;
}

export interface OfflinePage {
  count?: number | null;
  hasNextPage?: boolean | null;
  lastSequence?: number | null;
  items?: OfflineItem[] | null;
  refreshTime?: number | null;
}

export interface OfflineRequest {
  key: string;
  refreshTime: number;
}

export interface OfflineReplayDeps {
  listOfflineMessages(request: OfflineRequest): Promise<OfflinePage>;
  cleanOfflineMessages(request: OfflineRequest): Promise<unknown>;
  dispatchEnvelope(envelope: SocketEnvelope): void;
}

export interface ReplayOutcome {
  handledCount: number;
  lastRefreshTime: number;
}

const numberOr0 = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;
const isText = (value: unknown): value is string => typeof value === 'string';

/** The envelope of one stored item, or null when its data does not make one. */
export function envelopeOfOfflineItem(item: OfflineItem): SocketEnvelope | null {
  let parsed: unknown = item.data;
  if (isText(parsed)) {
    try {
      parsed = JSON.parse(parsed) as unknown;
    } catch {
      return null;
    }
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const record = parsed as Record<string, unknown>;
  if (!isText(record.name) || !isText(record.code) || !isText(record.event)) return null;
  const envelope: SocketEnvelope = {
    name: record.name,
    code: record.code,
    event: record.event,
    content: record.content !== undefined ? record.content : record.data,
    isOff: true,
    eventTime: numberOr0(item.createTime),
  };
  const sequence = typeof record.sequence === 'number' ? record.sequence : item.sequence;
  if (typeof sequence === 'number') envelope.sequence = sequence;
  if (isText(record.tenantId)) envelope.tenantId = record.tenantId;
  return envelope;
}

function itemKey(item: OfflineItem, envelope: SocketEnvelope): string {
  if (item.id) return item.id;
  return [
    envelope.name,
    envelope.code,
    envelope.event,
    envelope.sequence ?? '',
    item.createTime ?? '',
  ].join(':');
}

export function createOfflineReplay(deps: OfflineReplayDeps) {
  return {
    async replay(onlineId: string, tenantId: string): Promise<ReplayOutcome> {
      const seen = new Set<string>();
      let handledCount = 0;
      let lastRefreshTime = 0;
      let refreshTime = 0;
      for (;;) {
        const page = await deps.listOfflineMessages({ key: onlineId, refreshTime });
        const items = [...(page.items ?? [])].sort(
          (a, b) =>
            numberOr0(a.createTime) - numberOr0(b.createTime) ||
            numberOr0(a.sequence) - numberOr0(b.sequence),
        );
        for (const item of items) {
          const envelope = envelopeOfOfflineItem(item);
          if (!envelope) {
            log.error('error parse offline replay item', { itemId: item.id ?? null });
            continue;
          }
          if (envelope.tenantId && tenantId && envelope.tenantId !== tenantId) continue;
          const key = itemKey(item, envelope);
          if (seen.has(key)) continue;
          seen.add(key);
          deps.dispatchEnvelope(envelope);
          handledCount += 1;
        }
        const pageTime = numberOr0(page.refreshTime);
        if (pageTime > 0) {
          await deps.cleanOfflineMessages({ key: onlineId, refreshTime: pageTime });
          lastRefreshTime = pageTime;
        }
        if (!page.hasNextPage || pageTime <= refreshTime) break;
        refreshTime = pageTime;
      }
      return { handledCount, lastRefreshTime };
    },

    async cleanOnly(onlineId: string, refreshTime: number): Promise<void> {
      if (refreshTime) await deps.cleanOfflineMessages({ key: onlineId, refreshTime });
    },
  };
}

export type OfflineReplay = ReturnType<typeof createOfflineReplay>;
