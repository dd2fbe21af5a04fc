// Buying a quota package: the order as the platform expects it, then either done (nothing to
// pay) or the payment page to open.
import { tenantAdminApi } from '../tenantNamespace';
import type { PricingPackage, QuotaDetailItem, UnpaidOrder } from './quotaRecords';
import { textOrNull } from './quotaRecords';
import {
  POINTS_PER_UNIT,
  bizIdOf,
  centsToAmount,
  deductionOf,
  enteredPoints,
  needsPayment,
  packageDaysOf,
  paymentReturnUrls,
  priceCentsOf,
} from './quotaRules';

export const PURCHASE_TEXTS = {
  notMultiple: `Dirvo 點數需為 ${POINTS_PER_UNIT} 的倍數`,
  noVelnokTenant: '支付租戶資料不完整',
  emptyPayUrl: '支付連結為空',
  failed: '購買延長包失敗',
  unpaidIncomplete: '待支付訂單資料不完整',
} as const;

export interface PaymentTarget {
  orderId: string;
  payUrl: string;
  velnokTenantId: string;
}

export type PurchaseOutcome = { kind: 'done' } | { kind: 'pay'; target: PaymentTarget };

export interface PurchaseInput {
  tenantId: string;
  item: QuotaDetailItem;
  retention: boolean;
  pkg: PricingPackage;
  /** The deduction as typed. */
  pointsText: string;
  /** The Dirvo balance the dialog showed. */
  dirvoBalance: number;
  unpaid: UnpaidOrder | null;
  /** The page's own origin, for the payment's return addresses. */
  origin: string;
}

export async function purchaseQuota(input: PurchaseInput): Promise<PurchaseOutcome> {
  const priceCents = priceCentsOf(input.pkg);
  const entered = enteredPoints(input.pointsText);
  if (!deductionOf(entered, input.dirvoBalance, priceCents).valid)
    throw new Error(PURCHASE_TEXTS.notMultiple);
  const api = tenantAdminApi();
  const balance = await api.getCurrentLumoPoint();
  const velnokTenantId = balance.velnokTenantId;
  if (!velnokTenantId) throw new Error(PURCHASE_TEXTS.noVelnokTenant);
  if (input.retention && input.unpaid?.orderId && input.unpaid.payUrl) {
    return {
      kind: 'pay',
      target: { orderId: input.unpaid.orderId, payUrl: input.unpaid.payUrl, velnokTenantId },
    };
  }
  const deduction = deductionOf(
    entered,
    balance.dirvoPoint ?? balance.currentLumoPoint,
    priceCents,
  );
  if (!deduction.valid) throw new Error(PURCHASE_TEXTS.notMultiple);
  const pricingCode = input.pkg.pricingCode || input.item.quotaCode || input.item.itemId;
  const order = await api.createQuotaOrder({
    velnokTenantId,
    bizId: bizIdOf(input.tenantId, pricingCode, input.retention),
    pricingConfigId: input.pkg.pricingConfigId,
    pricingCode,
    pricingItemId: input.pkg.pricingItemId || input.pkg.id,
    ...(input.retention ? { durationDays: packageDaysOf(input.pkg, input.item.limitValue) } : {}),
    priceCny: centsToAmount(priceCents),
    originalPriceCny: input.pkg.priceCny ?? centsToAmount(priceCents),
    adjustmentAmountCny: null,
    adjustmentType: null,
    adjustmentRemark: null,
    creditSourceOrderId: null,
    creditSourceAddonId: null,
    creditSnapshotJson: null,
    identityType: null,
    name: null,
    refundLumoPoints: null,
    useTrial: false,
    deductDirvoPoints: deduction.points,
    payableCash: centsToAmount(deduction.payableCents),
  });
  const orderId = textOrNull(order.orderId);
  const payUrl = textOrNull(order.payUrl);
  const unpaid = needsPayment(order);
  if (deduction.payableCents === 0 && !unpaid) return { kind: 'done' };
  if (orderId && payUrl) return { kind: 'pay', target: { orderId, payUrl, velnokTenantId } };
  if (orderId && unpaid) {
    const paid = await api.payQuotaOrder({
      orderId,
      velnokTenantId,
      tenantId: input.tenantId,
      ...paymentReturnUrls(input.origin, input.tenantId, orderId),
    });
    const link = textOrNull(paid.payUrl);
    if (!link) throw new Error(PURCHASE_TEXTS.emptyPayUrl);
    return { kind: 'pay', target: { orderId, payUrl: link, velnokTenantId } };
  }
  return { kind: 'done' };
}

/** "繼續支付" of an unpaid order: needs its id, address and the points-platform tenant. */
export async function continueUnpaid(unpaid: UnpaidOrder | null): Promise<PaymentTarget> {
  const balance = await tenantAdminApi().getCurrentLumoPoint();
  if (!unpaid?.orderId || !unpaid.payUrl || !balance.velnokTenantId)
    throw new Error(PURCHASE_TEXTS.unpaidIncomplete);
  return { orderId: unpaid.orderId, payUrl: unpaid.payUrl, velnokTenantId: balance.velnokTenantId };
}
