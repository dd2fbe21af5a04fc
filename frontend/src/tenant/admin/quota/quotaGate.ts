// The quota gate before creating a broadcast or a label: over the quota (and, for broadcasts,
// a point-deduction charge policy) asks for confirmation when points deduction is authorised,
// else reminds to authorise it; otherwise the form opens directly.
import { createLogger } from '@/lib/logger';
import { tenantAdminApi } from '../tenantNamespace';
import { isOverQuota, quotaItemOf, type QuotaItem, type QuotaOverview } from '../quotaOverview';

const log = createLogger('quota-gate');

import type { QuotaGateKind } from '../quotaGate';

export type { QuotaGateKind };

export type QuotaGateDecision =
  { kind: 'open' } | { kind: 'confirm'; item: QuotaItem } | { kind: 'remind'; item: QuotaItem };

const GATE_CODES: Readonly<Record<QuotaGateKind, string>> = {
  broadcast: 'BROADCAST_LIMIT',
  label: 'TAG_LIMIT',
};

/** Over the limit as a broadcast sees it: the status, the usage rate, else the counts. */
export function broadcastOverLimit(item: QuotaItem): boolean {
  const status = (item.status ?? '').toLowerCase();
  if (['exceed', 'over', '超'].some((word) => status.includes(word))) return true;
  if (item.usageRate !== null && item.usageRate >= 100) return true;
  return isOverQuota(item);
}

export function quotaGateOf(kind: QuotaGateKind, overview: QuotaOverview): QuotaGateDecision {
  const item = quotaItemOf(overview, GATE_CODES[kind]);
  if (!item) return { kind: 'open' };
  const applies =
    kind === 'broadcast'
      ? broadcastOverLimit(item) || (item.chargePolicyType ?? '').toLowerCase() === 'pointdeduct'
      : isOverQuota(item);
  if (!applies) return { kind: 'open' };
  return overview.authorized ? { kind: 'confirm', item } : { kind: 'remind', item };
}

/** The tab's loaded overview, else a fresh one; a failing overview opens the form. */
export async function resolveQuotaGate(
  kind: QuotaGateKind,
  loaded?: QuotaOverview | null,
): Promise<QuotaGateDecision> {
  try {
    const overview = loaded ?? (await tenantAdminApi().getTenantQuotaUsageOverview());
    return quotaGateOf(kind, overview);
  } catch (error) {
    if (kind === 'label')
      log.warn('resolve tag quota status failed, fallback to create tag flow', error);
    else log.warn('resolve broadcast quota status failed', error);
    return { kind: 'open' };
  }
}
