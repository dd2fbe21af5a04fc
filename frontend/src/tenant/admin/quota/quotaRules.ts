// The quota tab's rules: which items are shown, what an audit row says, how points deduct from a
// price (in cents, 4 points to a currency unit), an order's business id, whether an order still
// needs paying and whether an unpaid order has expired.
import type { PricingPackage, QuotaDetailItem, RetentionState, UnpaidOrder } from './quotaRecords';

export const POINTS_PER_UNIT = 4;
export const AUDIT_PAGE_SIZE = 20;

const codesOf = (item: QuotaDetailItem): string[] =>
  [item.quotaCode, item.itemId].map((code) => (code ?? '').trim().toUpperCase()).filter(Boolean);

export type RetentionKind = 'message' | 'attachment';

export function retentionKindOf(item: QuotaDetailItem): RetentionKind | null {
  const codes = codesOf(item);
  if (item.quotaName === '訊息保存天數' || codes.some((c) => c.includes('MESSAGE_RETENTION')))
    return 'message';
  if (item.quotaName === '附件保存天數' || codes.some((c) => c.includes('ATTACHMENT_RETENTION')))
    return 'attachment';
  return null;
}

const NUMERIC_CODES = ['CUSTOMER_LIMIT', 'ENTRY_REASON_LIMIT'] as const;

export function isNumericItem(item: QuotaDetailItem): boolean {
  if (retentionKindOf(item)) return false;
  return codesOf(item).some((code) => (NUMERIC_CODES as readonly string[]).includes(code));
}

const numericOrder = (item: QuotaDetailItem) => (codesOf(item).includes('CUSTOMER_LIMIT') ? 0 : 1);

/** The shown items: up to two retention items (message first), then customers and entry reasons. */
export function shownItemsOf(items: readonly QuotaDetailItem[]): {
  retention: QuotaDetailItem[];
  numeric: QuotaDetailItem[];
} {
  const retention = items
    .filter((item) => retentionKindOf(item))
    .sort(
      (a, b) =>
        (retentionKindOf(a) === 'message' ? 0 : 1) - (retentionKindOf(b) === 'message' ? 0 : 1),
    )
    .slice(0, 2);
  const numeric = items.filter(isNumericItem).sort((a, b) => numericOrder(a) - numericOrder(b));
  return { retention, numeric };
}

/** The item's key for caches: its quota code, else its item id. */
export const itemKeyOf = (item: QuotaDetailItem): string => item.quotaCode || item.itemId;

export const QUOTA_CODE_LABELS: Readonly<Record<string, string>> = {
  SERVICE_ACCOUNT_LIMIT: '商務號數量',
  EMPLOYEE_LIMIT: '員工(秘書)數量',
  CUSTOMER_LIMIT: '客戶數量',
  ASSISTANT_LIMIT: '助手數量',
  CHANNEL_BINDING_LIMIT: '渠道綁定數',
  TAG_LIMIT: '標籤數量',
  ENTRY_REASON_LIMIT: '進線原因數',
  BROADCAST_LIMIT: '群發觸達人數',
  STORAGE_SPACE: '儲存空間',
  MESSAGE_RETENTION: '訊息保存天數',
  MESSAGE_RETENTION_DAYS: '訊息保存天數',
  ATTACHMENT_RETENTION: '附件保存天數',
  ATTACHMENT_RETENTION_DAYS: '附件保存天數',
  WEBCHAT_ENTRY_LIMIT: 'WebChat 入口數量',
  BUSINESS_CARD_TEMPLATE_LIMIT: '電子名片模板數',
};

export function auditItemLabel(audit: { quotaCode: string | null; title: string }): string {
  const code = (audit.quotaCode ?? '').trim().toUpperCase();
  return QUOTA_CODE_LABELS[code] ?? (audit.title || '--');
}

const AUDIT_KINDS: Readonly<Record<string, string>> = {
  quotadeduct: '超額扣點',
  orderpaid: '功能消費',
  ordercompensation: '訂單補償',
};

export function auditKindLabel(audit: {
  auditScene: string | null;
  category: string;
  sourceType: string | null;
}): string {
  const kind = (audit.auditScene || audit.category || audit.sourceType || '').toLowerCase();
  return AUDIT_KINDS[kind] ?? (audit.category || '--');
}

const AUDIT_STATUSES: Readonly<Record<string, string>> = {
  success: '已扣款',
  pending: '待扣款',
  failed: '扣款失敗',
  skipped: '福利抵扣',
  booked: '已掛帳',
  processing: '扣款中',
};

export function auditStatusLabel(status: string | null): string {
  const text = (status ?? '').trim();
  return AUDIT_STATUSES[text.toLowerCase()] ?? (text || '--');
}

export type AuditTone = 'success' | 'booked' | 'pending' | 'danger' | 'muted';

export function auditTone(status: string | null): AuditTone {
  const text = (status ?? '').trim().toLowerCase();
  if (text === 'success' || text === '已扣款') return 'success';
  if (text === 'booked' || text === '已掛帳') return 'booked';
  if (['pending', 'processing', '待扣款', '扣款中'].includes(text)) return 'pending';
  if (text === 'failed' || text === '扣款失敗') return 'danger';
  return 'muted';
}

export const auditPageCount = (totalCount: number): number =>
  Math.max(1, Math.ceil(totalCount / AUDIT_PAGE_SIZE));

/** A package's price in cents: discountPriceCny, else priceCny, else 0; never below 0. */
export function priceCentsOf(pkg: Pick<PricingPackage, 'discountPriceCny' | 'priceCny'>): number {
  const price = pkg.discountPriceCny ?? pkg.priceCny ?? 0;
  return price > 0 ? Math.round(price * 100) : 0;
}

/** The most points a price can take: floor(price × 4). */
export const maxPointsFor = (priceCents: number): number =>
  Math.floor((priceCents * POINTS_PER_UNIT) / 100);

export interface Deduction {
  /** The points deducted. */
  points: number;
  /** The amount they cover, in cents. */
  coveredCents: number;
  /** The cash left to pay, in cents. */
  payableCents: number;
  /** Deducted points that are not a multiple of 4 cannot be ordered. */
  valid: boolean;
}

/** Points entered as digits; anything else is no points. */
export function enteredPoints(text: string): number {
  const digits = text.replace(/\D/g, '');
  return digits ? Math.floor(Number(digits)) : 0;
}

export function deductionOf(entered: number, balance: number, priceCents: number): Deduction {
  const points = Math.max(0, Math.min(entered, Math.floor(balance), maxPointsFor(priceCents)));
  const coveredCents = Math.min(priceCents, (points * 100) / POINTS_PER_UNIT);
  return {
    points,
    coveredCents,
    payableCents: Math.max(0, priceCents - coveredCents),
    valid: points % POINTS_PER_UNIT === 0,
  };
}

/** "全部使用": the most the balance and price allow, down to a multiple of 4. */
export function allPointsFor(balance: number, priceCents: number): number {
  const most = Math.min(Math.floor(balance), maxPointsFor(priceCents));
  return Math.max(0, most - (most % POINTS_PER_UNIT));
}

export const centsToAmount = (cents: number): number => Math.round(cents) / 100;

export function bizIdOf(tenantId: string, pricingCode: string, retention: boolean): string {
  if (retention) return `Retention_${tenantId}_${pricingCode}`;
  const code = pricingCode.trim().toUpperCase();
  if (code === 'CUSTOMER_LIMIT' || code === 'ENTRY_REASON_LIMIT')
    return `QuotaAddon_${tenantId}_${pricingCode}`;
  return `Quota_${tenantId}_${pricingCode}`;
}

const UNPAID_STATES = ['unpaid', 'pending', 'created'];
const isState = (value: unknown, states: readonly string[]) =>
  typeof value === 'string' && states.includes(value.trim().toLowerCase());

export function needsPayment(order: Record<string, unknown>): boolean {
  if (order.needPay === true) return true;
  return ['status', 'latestOrderStatus', 'orderStatus', 'paymentStatus'].some((field) =>
    isState(order[field], UNPAID_STATES),
  );
}

const CLOSED_STATES = ['expired', 'timeout', 'closed', 'canceled', 'cancelled'];

export function paymentDeadlineOf(
  order: Pick<UnpaidOrder, 'payExpireTime' | 'payStartTime' | 'reserveTimeoutSeconds'>,
): number | null {
  if (order.payExpireTime !== null) return order.payExpireTime;
  if (order.payStartTime !== null && order.reserveTimeoutSeconds !== null)
    return order.payStartTime + order.reserveTimeoutSeconds * 1000;
  return null;
}

/** A retention unpaid order: its deadline is not after now; without one, a closed status. */
export function retentionOrderExpired(order: UnpaidOrder, now: number): boolean {
  const deadline = paymentDeadlineOf(order);
  if (deadline !== null) return deadline <= now;
  return [order.status, order.orderStatus, order.paymentStatus].some((s) =>
    isState(s, CLOSED_STATES),
  );
}

export const numericOrderExpired = (order: UnpaidOrder, now: number): boolean =>
  order.payExpireTime !== null && order.payExpireTime <= now;

export type RetentionStatus = 'expiredUnpaid' | 'unpaid' | 'pending' | 'active' | 'none';

export function retentionStatusOf(state: RetentionState | undefined, now: number): RetentionStatus {
  if (state?.unpaidOrder)
    return retentionOrderExpired(state.unpaidOrder, now) ? 'expiredUnpaid' : 'unpaid';
  if (state?.pending) return 'pending';
  if (state?.active) return 'active';
  return 'none';
}

/** The days shown for a retention item: the active, else pending, add-on's days, else the limit. */
export function retentionDaysOf(
  state: RetentionState | undefined,
  limit: number | null,
): number | null {
  const days = state?.active?.retentionDays ?? state?.pending?.retentionDays ?? null;
  return days !== null && days > 0 ? days : limit;
}

/** The first number followed by "天" in the description, else the item's limit. */
export function packageDaysOf(pkg: PricingPackage, limit: number | null): number | null {
  const found = /(\d+)\s*天/.exec(pkg.description ?? '');
  return found ? Number(found[1]) : limit;
}

export function extraDaysTextOf(pkg: PricingPackage, limit: number | null): string {
  const stated = /比預設多保存\s*(\d+)\s*天/.exec(pkg.description ?? '');
  if (stated) return stated[1] ?? '';
  const days = packageDaysOf(pkg, limit);
  if (days !== null && limit !== null && days > limit) return String(days - limit);
  return pkg.description ?? '';
}

/** The plan names of a retention item: its rules' names, else the charge policy label split at "/". */
export function planNamesOf(
  ruleNames: readonly string[],
  chargePolicyLabel: string | null,
): string[] {
  const names = ruleNames.filter(Boolean);
  if (names.length) return names;
  return (chargePolicyLabel ?? '')
    .split('/')
    .map((name) => name.trim())
    .filter(Boolean);
}

/** The result and cancel addresses of a quota payment, under the page's own origin. */
export function paymentReturnUrls(
  origin: string,
  tenantId: string,
  orderId: string,
): { resultURL: string; cancelURL: string } {
  const base = origin && origin !== 'null' ? origin : LOCAL_ORIGIN;
  const query = new URLSearchParams({ tenantId, orderId }).toString();
  return {
    resultURL: `${base}/quota-payment/result?${query}`,
    cancelURL: `${base}/quota-payment/cancel?${query}`,
  };
}

/** Stands in for the page's origin when it has none. */
export const LOCAL_ORIGIN = 'http://localhost:1420';
