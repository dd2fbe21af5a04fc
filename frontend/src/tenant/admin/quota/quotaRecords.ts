// The quota tab's server records read tolerantly: the quota detail, charge rules and packages,
// retention add-on states, numeric unpaid orders, the points authorisation, balance and audit.
export type Json = Record<string, unknown>;

export const recordOf = (value: unknown): Json =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : {};
export const textOf = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
export const textOrNull = (value: unknown): string | null => {
  const text = textOf(value);
  return text ? text : null;
};
export function numberOrNull(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value)))
    return Number(value);
  return null;
}
const numberOr = (value: unknown, fallback: number): number => numberOrNull(value) ?? fallback;

export interface QuotaDetailItem {
  itemId: string;
  quotaCode: string | null;
  quotaName: string;
  categoryCode: string | null;
  categoryName: string | null;
  unit: string | null;
  limitValue: number | null;
  usedValue: number | null;
  remainingValue: number | null;
  usageRate: number | null;
  status: string | null;
  overLimit: boolean;
  chargePolicyType: string | null;
  chargePolicyLabel: string | null;
  pointDeductUnitPrice: number | null;
  displayHint: string | null;
  lastUpdateTime: string | number | null;
}

export interface QuotaDetail {
  tenantId: string | null;
  tenantName: string | null;
  planName: string | null;
  snapshotTime: string | number | null;
  riskSummary: {
    overLimitCount: number;
    highUsageCount: number;
    lowBalanceAlert: boolean;
    status: string | null;
  };
  usageSummary: { quotaItemCount: number; overLimitCount: number; deviationCount: number };
  items: QuotaDetailItem[];
}

const timeOf = (value: unknown): string | number | null =>
  typeof value === 'string' || typeof value === 'number' ? value : null;

export function quotaDetailOf(data: unknown): QuotaDetail {
  const record = recordOf(data);
  const risk = recordOf(record.riskSummary);
  const usage = recordOf(record.usageSummary);
  return {
    tenantId: textOrNull(record.tenantId),
    tenantName: textOrNull(record.tenantName),
    planName: textOrNull(record.planName),
    snapshotTime: timeOf(record.snapshotTime),
    riskSummary: {
      overLimitCount: numberOr(risk.overLimitCount, 0),
      highUsageCount: numberOr(risk.highUsageCount, 0),
      lowBalanceAlert: risk.lowBalanceAlert === true,
      status: textOrNull(risk.status),
    },
    usageSummary: {
      quotaItemCount: numberOr(usage.quotaItemCount, 0),
      overLimitCount: numberOr(usage.overLimitCount, 0),
      deviationCount: numberOr(usage.deviationCount, 0),
    },
    items: (Array.isArray(record.items) ? record.items : []).map((raw) => {
      const item = recordOf(raw);
      return {
        itemId: textOf(item.itemId),
        quotaCode: textOrNull(item.quotaCode),
        quotaName: textOf(item.quotaName),
        categoryCode: textOrNull(item.categoryCode),
        categoryName: textOrNull(item.categoryName),
        unit: textOrNull(item.unit),
        limitValue: numberOrNull(item.limitValue),
        usedValue: numberOrNull(item.usedValue),
        remainingValue: numberOrNull(item.remainingValue),
        usageRate: numberOrNull(item.usageRate),
        status: textOrNull(item.status),
        overLimit: item.overLimit === true,
        chargePolicyType: textOrNull(item.chargePolicyType),
        chargePolicyLabel: textOrNull(item.chargePolicyLabel),
        pointDeductUnitPrice: numberOrNull(item.pointDeductUnitPrice),
        displayHint: textOrNull(item.displayHint),
        lastUpdateTime: timeOf(item.lastUpdateTime),
      };
    }),
  };
}

export const EMPTY_QUOTA_DETAIL: QuotaDetail = quotaDetailOf({});

export interface ChargeRule {
  id: string;
  planItemId: string | null;
  quotaCode: string | null;
  name: string | null;
  description: string | null;
  unitPrice: number | null;
  currency: string | null;
  effectValue: number | null;
  recommend: boolean;
  sort: number | null;
}

/** Sorted by sort ascending, rules without sort last. */
export function chargeRulesOf(data: unknown): ChargeRule[] {
  const list = Array.isArray(data) ? data : [];
  return list
    .map((raw) => {
      const rule = recordOf(raw);
      return {
        id: textOf(rule.id),
        planItemId: textOrNull(rule.planItemId),
        quotaCode: textOrNull(rule.quotaCode),
        name: textOrNull(rule.name),
        description: textOrNull(rule.description),
        unitPrice: numberOrNull(rule.unitPrice),
        currency: textOrNull(rule.currency),
        effectValue: numberOrNull(rule.effectValue),
        recommend: rule.recommend === true,
        sort: numberOrNull(rule.sort),
      };
    })
    .sort((a, b) => (a.sort ?? Number.POSITIVE_INFINITY) - (b.sort ?? Number.POSITIVE_INFINITY));
}

export interface PricingPackage {
  id: string;
  pricingConfigId: string | null;
  pricingItemId: string | null;
  pricingCode: string | null;
  name: string | null;
  code: string | null;
  status: string | null;
  trial: boolean;
  durationMonths: number | null;
  priceCny: number | null;
  addonValue: number | null;
  discountPriceCny: number | null;
  trialEnabled: boolean;
  trialDays: number | null;
  description: string | null;
  recommend?: boolean;
}

/** The answer is a list or a record with items. */
export function packagesOf(data: unknown): PricingPackage[] {
  const list = Array.isArray(data) ? data : recordOf(data).items;
  return (Array.isArray(list) ? list : []).map((raw) => {
    const pkg = recordOf(raw);
    return {
      id: textOf(pkg.id),
      pricingConfigId: textOrNull(pkg.pricingConfigId),
      pricingItemId: textOrNull(pkg.pricingItemId),
      pricingCode: textOrNull(pkg.pricingCode),
      name: textOrNull(pkg.name),
      code: textOrNull(pkg.code),
      status: textOrNull(pkg.status),
      trial: pkg.trial === true,
      durationMonths: numberOrNull(pkg.durationMonths),
      priceCny: numberOrNull(pkg.priceCny),
      addonValue: numberOrNull(pkg.addonValue),
      discountPriceCny: numberOrNull(pkg.discountPriceCny),
      trialEnabled: pkg.trialEnabled === true,
      trialDays: numberOrNull(pkg.trialDays),
      description: textOrNull(pkg.description),
    };
  });
}

/** A retention item's charge rules as packages. */
export function rulePackagesOf(
  rules: readonly ChargeRule[],
  item: QuotaDetailItem,
): PricingPackage[] {
  return rules.map((rule) => ({
    id: rule.id,
    pricingConfigId: rule.id,
    pricingItemId: rule.planItemId || rule.id,
    pricingCode: rule.quotaCode || item.quotaCode || item.itemId,
    name: rule.name || rule.quotaCode || item.quotaName,
    code: null,
    status: null,
    trial: false,
    durationMonths: null,
    priceCny: rule.unitPrice ?? 0,
    addonValue: null,
    discountPriceCny: rule.unitPrice ?? 0,
    trialEnabled: false,
    trialDays: null,
    description: rule.description,
    recommend: rule.recommend,
  }));
}

export interface RetentionAddon {
  id: string | null;
  retentionDays: number | null;
  status: string | null;
  orderId: string | null;
  priceCny: number | null;
  startTime: number | null;
  expireTime: number | null;
}

export interface UnpaidOrder {
  orderId: string | null;
  bizId: string | null;
  pricingCode: string | null;
  pricingItemId: string | null;
  durationDays: number | null;
  priceCny: number | null;
  payableCash: number | null;
  status: string | null;
  orderStatus: string | null;
  paymentStatus: string | null;
  payUrl: string | null;
  reserveTimeoutSeconds: number | null;
  payStartTime: number | null;
  payExpireTime: number | null;
}

export interface RetentionState {
  tenantId: string | null;
  quotaCode: string | null;
  active: RetentionAddon | null;
  pending: RetentionAddon | null;
  unpaidOrder: UnpaidOrder | null;
}

function addonOf(value: unknown): RetentionAddon | null {
  if (!value || typeof value !== 'object') return null;
  const addon = recordOf(value);
  return {
    id: textOrNull(addon.id),
    retentionDays: numberOrNull(addon.retentionDays),
    status: textOrNull(addon.status),
    orderId: textOrNull(addon.orderId),
    priceCny: numberOrNull(addon.priceCny),
    startTime: numberOrNull(addon.startTime),
    expireTime: numberOrNull(addon.expireTime),
  };
}

export function unpaidOrderOf(value: unknown): UnpaidOrder | null {
  if (!value || typeof value !== 'object') return null;
  const order = recordOf(value);
  return {
    orderId: textOrNull(order.orderId),
    bizId: textOrNull(order.bizId),
    pricingCode: textOrNull(order.pricingCode),
    pricingItemId: textOrNull(order.pricingItemId),
    durationDays: numberOrNull(order.durationDays),
    priceCny: numberOrNull(order.priceCny),
    payableCash: numberOrNull(order.payableCash),
    status: textOrNull(order.status),
    orderStatus: textOrNull(order.orderStatus),
    paymentStatus: textOrNull(order.paymentStatus),
    payUrl: textOrNull(order.payUrl),
    reserveTimeoutSeconds: numberOrNull(order.reserveTimeoutSeconds),
    payStartTime: numberOrNull(order.payStartTime),
    payExpireTime: numberOrNull(order.payExpireTime),
  };
}

export function retentionStateOf(data: unknown): RetentionState {
  const record = recordOf(data);
  return {
    tenantId: textOrNull(record.tenantId),
    quotaCode: textOrNull(record.quotaCode),
    active: addonOf(record.active),
    pending: addonOf(record.pending),
    unpaidOrder: unpaidOrderOf(record.unpaidOrder),
  };
}

export interface OrderPage {
  items: Json[];
  totalCount: number;
  count: number;
  hasNextPage: boolean;
  pageIndex: number | null;
}

export function orderPageOf(data: unknown): OrderPage {
  const record = recordOf(data);
  const items = (Array.isArray(record.items) ? record.items : []).map(recordOf);
  return {
    items,
    totalCount: numberOr(record.totalCount, 0),
    count: numberOr(record.count, items.length),
    hasNextPage: record.hasNextPage === true,
    pageIndex: numberOrNull(record.pageIndex),
  };
}

/** The first order listed, when it has both orderId and payUrl. */
export function numericUnpaidOf(page: OrderPage): UnpaidOrder | null {
  const first = unpaidOrderOf(page.items[0]);
  return first?.orderId && first.payUrl ? first : null;
}

export interface PointAuthorization {
  tenantId: string | null;
  openId: string | null;
  status: string | null;
  authorized: boolean;
}

export function authorizationOf(data: unknown): PointAuthorization {
  const record = recordOf(data);
  return {
    tenantId: textOrNull(record.tenantId),
    openId: textOrNull(record.openId),
    status: textOrNull(record.status),
    authorized: record.authorized === true,
  };
}

export interface PointBalance {
  currentLumoPoint: number;
  dirvoPoint: number | null;
  velnokTenantId: string | null;
  openId: string | null;
}

export function balanceOf(data: unknown): PointBalance {
  const record = recordOf(data);
  const dirvo = numberOrNull(record.dirvoPoint);
  return {
    currentLumoPoint: numberOrNull(record.currentLumoPoint) ?? dirvo ?? 0,
    dirvoPoint: dirvo,
    velnokTenantId: textOrNull(record.velnokTenantId),
    openId: textOrNull(record.openId),
  };
}

/** What the purchase dialog deducts from. */
export interface PurchaseSnapshot {
  pointBalance: number;
  dirvoPoint: number;
  velnokTenantId: string | null;
  openId: string | null;
}

export const snapshotOf = (balance: PointBalance): PurchaseSnapshot => ({
  pointBalance: balance.currentLumoPoint,
  dirvoPoint: balance.dirvoPoint ?? balance.currentLumoPoint ?? 0,
  velnokTenantId: balance.velnokTenantId,
  openId: balance.openId,
});

export interface PointAudit {
  id: string;
  createTime: number | null;
  auditScene: string | null;
  title: string;
  subtitle: string;
  category: string;
  quotaCode: string | null;
  status: string | null;
  sourceType: string | null;
  remark: string | null;
  pointChangeAmount: number | null;
  occurredAt: number | null;
}

export interface AuditPage {
  hasNextPage: boolean;
  pageIndex: number;
  totalCount: number;
  currentMonthDeductPointCount: number;
  items: PointAudit[];
}

const auditTime = (audit: PointAudit) => audit.occurredAt ?? audit.createTime ?? 0;

/** Newest first by occurredAt, else createTime. */
export function auditPageOf(data: unknown): AuditPage {
  const record = recordOf(data);
  const items = (Array.isArray(record.items) ? record.items : []).map((raw) => {
    const audit = recordOf(raw);
    return {
      id: textOf(audit.id),
      createTime: numberOrNull(audit.createTime),
      auditScene: textOrNull(audit.auditScene),
      title: textOf(audit.title),
      subtitle: textOf(audit.subtitle),
      category: textOf(audit.category),
      quotaCode: textOrNull(audit.quotaCode),
      status: textOrNull(audit.status),
      sourceType: textOrNull(audit.sourceType),
      remark: textOrNull(audit.remark),
      pointChangeAmount: numberOrNull(audit.pointChangeAmount),
      occurredAt: numberOrNull(audit.occurredAt),
    };
  });
  return {
    hasNextPage: record.hasNextPage === true,
    pageIndex: numberOr(record.pageIndex, 0),
    totalCount: numberOr(record.totalCount, 0),
    currentMonthDeductPointCount: numberOr(record.currentMonthDeductPointCount, 0),
    items: items.sort((a, b) => auditTime(b) - auditTime(a)),
  };
}

export const EMPTY_AUDIT_PAGE: AuditPage = auditPageOf({});
