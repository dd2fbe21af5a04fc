// Buying, renewing and paying for a robot: the order as the platform expects it, then either
// done (a trial, or nothing to pay) or the payment page to open.
import { tenantAdminApi } from '../tenantNamespace';
import { textOrNull } from '../quota/quotaRecords';
import { centsToAmount, deductionOf, enteredPoints, priceCentsOf } from '../quota/quotaRules';
import type { PricingPackage } from '../quota/quotaRecords';
import { robotOrderPayable, type MyRobot } from './robotRecords';

export const ROBOT_PURCHASE_TEXTS = {
  nameRequired: '請先輸入機器人名稱再建立訂單',
  notMultiple: 'Dirvo 点数需为 4 的倍数',
  noVelnokTenant: '支付租户资料不完整',
  orderIncomplete: '支付订单资料不完整',
  unpaidIncomplete: '待支付订单资料不完整',
  emptyPayUrl: '支付链接为空',
  timedOut: '已超时',
  renameRequired: '机器人名称不能为空',
  deleteOnlyPending: '仅待支付的机器人可以删除',
  historyIncomplete: '机器人资料不完整，无法查询套餐历程',
} as const;

export type RobotOrderOutcome = { kind: 'done' } | { kind: 'pay'; orderId: string; payUrl: string };

const UNPAID = /^(unpaid|pending|created)$/i;

/** Trial packages are hidden once the tenant used its trial. */
export const eligiblePackages = (packages: readonly PricingPackage[], trialUsed: boolean) =>
  packages.filter((pkg) => !(trialUsed && (pkg.trial || pkg.trialEnabled)));

async function velnokTenantId(): Promise<string> {
  const balance = await tenantAdminApi().getCurrentLumoPoint();
  if (!balance.velnokTenantId) throw new Error(ROBOT_PURCHASE_TEXTS.noVelnokTenant);
  return balance.velnokTenantId;
}

export async function buyRobot(input: {
  pkg: PricingPackage;
  name: string;
  pointsText: string;
  dirvoBalance: number;
  renew: MyRobot | null;
}): Promise<RobotOrderOutcome> {
  const name = input.name.trim();
  if (!name) throw new Error(ROBOT_PURCHASE_TEXTS.nameRequired);
  const trial = input.pkg.trial;
  const priceCents = priceCentsOf(input.pkg);
  const deduction = trial
    ? { points: 0, payableCents: 0, valid: true }
    : deductionOf(enteredPoints(input.pointsText), input.dirvoBalance, priceCents);
  if (!deduction.valid) throw new Error(ROBOT_PURCHASE_TEXTS.notMultiple);
  const api = tenantAdminApi();
  const tenant = await velnokTenantId();
  const order = await api.createRobotOrder({
    velnokTenantId: tenant,
    pricingConfigId: input.pkg.pricingConfigId,
    pricingCode: input.pkg.pricingCode || 'AI_LIMIT',
    pricingItemId: input.pkg.pricingItemId || input.pkg.id,
    useTrial: trial,
    identityType: 'VirtualPersona',
    name,
    deductDirvoPoints: deduction.points,
    payableCash: centsToAmount(deduction.payableCents),
    ...(input.renew?.robotId ? { bizId: input.renew.robotId } : {}),
  });
  const orderId = textOrNull(order.orderId);
  const payUrl = textOrNull(order.payUrl);
  if (payUrl) {
    if (!orderId) throw new Error(ROBOT_PURCHASE_TEXTS.orderIncomplete);
    return { kind: 'pay', orderId, payUrl };
  }
  const unpaid =
    order.needPay === true || (UNPAID.test(textOrNull(order.status) ?? '') && order.paid !== true);
  if (orderId && unpaid) {
    const paid = await api.payRobotOrder({ orderId, velnokTenantId: tenant });
    const link = textOrNull(paid.payUrl);
    if (!link) throw new Error(ROBOT_PURCHASE_TEXTS.emptyPayUrl);
    return { kind: 'pay', orderId, payUrl: link };
  }
  return { kind: 'done' };
}

/** "立即支付" of a pending robot. */
export async function payPendingRobot(robot: MyRobot, now: number): Promise<RobotOrderOutcome> {
  if (!robotOrderPayable(robot, now)) throw new Error(ROBOT_PURCHASE_TEXTS.timedOut);
  const orderId = robot.order.latest?.orderId;
  if (!orderId) throw new Error(ROBOT_PURCHASE_TEXTS.unpaidIncomplete);
  const tenant = await velnokTenantId();
  const paid = await tenantAdminApi().payRobotOrder({ orderId, velnokTenantId: tenant });
  const payUrl = textOrNull(paid.payUrl) ?? robot.order.latest?.payUrl ?? null;
  if (!payUrl) throw new Error(ROBOT_PURCHASE_TEXTS.emptyPayUrl);
  return { kind: 'pay', orderId, payUrl };
}
