// The tenant's quota overview: whether points deduction is authorised and each quota's usage.
export interface QuotaItem {
  code: string;
  name: string | null;
  unit: string | null;
  limit: number | null;
  used: number | null;
  remaining: number | null;
  usageRate: number | null;
  status: string | null;
  chargePolicyType: string | null;
  chargePolicyLabel: string | null;
  pointDeductUnitPrice: number | null;
}

export interface QuotaOverview {
  snapshotTime: string | number | null;
  authorized: boolean;
  items: QuotaItem[];
}

export const EMPTY_QUOTA_OVERVIEW: QuotaOverview = {
  snapshotTime: null,
  authorized: false,
  items: [],
};

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const numberOrNull = (value: unknown): number | null => {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value)))
    return Number(value);
  return null;
};

function itemOf(raw: unknown): QuotaItem | null {
  if (!raw || typeof raw !== 'object') return null;
  const record = raw as Record<string, unknown>;
  const code = typeof record.code === 'string' ? record.code.trim() : '';
  if (!code) return null;
  return {
    code,
    name: textOrNull(record.name),
    unit: textOrNull(record.unit),
    limit: numberOrNull(record.limit),
    used: numberOrNull(record.used),
    remaining: numberOrNull(record.remaining),
    usageRate: numberOrNull(record.usageRate),
    status: textOrNull(record.status),
    chargePolicyType: textOrNull(record.chargePolicyType),
    chargePolicyLabel: textOrNull(record.chargePolicyLabel),
    pointDeductUnitPrice: numberOrNull(record.pointDeductUnitPrice),
  };
}

export function normalizeQuotaOverview(data: unknown): QuotaOverview {
  if (!data || typeof data !== 'object') return { ...EMPTY_QUOTA_OVERVIEW, items: [] };
  const record = data as Record<string, unknown>;
  const snapshot = record.snapshotTime;
  return {
    snapshotTime: typeof snapshot === 'string' || typeof snapshot === 'number' ? snapshot : null,
    authorized: record.authorized === true,
    items: (Array.isArray(record.items) ? record.items : [])
      .map(itemOf)
      .filter((item): item is QuotaItem => item !== null),
  };
}

/** The overview's item with this code, compared trimmed and upper-case. */
export function quotaItemOf(overview: QuotaOverview, code: string): QuotaItem | undefined {
  const wanted = code.trim().toUpperCase();
  return overview.items.find((item) => item.code.toUpperCase() === wanted);
}

/** Over the limit when used ≥ limit (both known), else when nothing remains. */
export function isOverQuota(item: QuotaItem): boolean {
  if (item.used !== null && item.limit !== null) return item.used >= item.limit;
  return item.remaining !== null && item.remaining <= 0;
}
