// Points, quota detail, charge rules, packages, retention add-ons and quota orders of the demo
// tenant. Orders are priced here again: the payable cash the client sends must match.
import { Refusal } from '../refusal.mjs';
import { adminData, adminHandlers, baseQuotaOverview } from './admin.mjs';
import { POINTS_PER_UNIT, RESERVE_SECONDS, FAILING_PACKAGE_CODES, chargeRulesOf, packagesOf, quotaData, saleOf } from '../quotaData.mjs';

const privilegeOf = (row) => {
  const text = String(row?.privilege ?? '').toLowerCase();
  return text === 'owner' ? 'Owner' : text === 'manager' ? 'Manager' : 'Common';
};

/** The caller's privilege on its tenant's boss service number (Common when not a member). */
export function callerPrivilege(store, session) {
  const boss = store.tenantById(session.tenantId)?.bossServiceNumber;
  if (!boss) return 'Common';
  const { items } = adminHandlers.ServiceNumberMemberList({ request: { serviceNumberId: boss.id } }, { store, session });
  return privilegeOf(items.find((row) => row.accountId === session.accountId));
}

export function requirePrivilege(store, session, wanted) {
  const privilege = callerPrivilege(store, session);
  const allowed = wanted === 'Owner' ? privilege === 'Owner' : privilege !== 'Common';
  if (!allowed) {
    throw new Refusal(wanted === 'Owner' ? '只有擁有者可以變更點數授權' : '只有擁有者或管理員可以購買或變更方案', { code: 'NO_PERMISSION', status: 403 });
  }
}

/** The demo tenant's data; another tenant has none. */
function ownData(store, session, tenantId = session.tenantId) {
  if (tenantId !== session.tenantId || session.tenantId !== store.tenant.id) return null;
  return quotaData(store);
}

/** Points deduction is authorised as the quota overview says; a revocation is remembered as such. */
export function authorizationOf(store) {
  const authorized = adminData(store).quota.authorized === true;
  return { authorized, status: authorized ? 'enable' : quotaData(store).authorizationStatus };
}

export function setAuthorization(store, authorized) {
  adminData(store).quota.authorized = authorized;
  if (!authorized) quotaData(store).authorizationStatus = 'disabled';
}

export const originOf = (headers) => `http://${headers?.host ?? '127.0.0.1:4180'}`;

const publicOrder = ({ kind: _kind, tenantId: _tenant, quotaCode: _code, robotEntryId: _robot, robotName: _name, ...order }) => ({ ...order });

/** The order's payable cash as the platform computes it, refusing what the client may not ask. */
export function pricedOrder(data, request, priceCents) {
  const points = Number(request.deductDirvoPoints ?? 0) || 0;
  if (!Number.isInteger(points) || points < 0 || points % POINTS_PER_UNIT !== 0) {
    throw new Refusal(`Dirvo 點數需為 ${POINTS_PER_UNIT} 的倍數`, { code: 'POINTS_NOT_MULTIPLE' });
  }
  if (points > data.points) throw new Refusal('點數餘額不足', { code: 'POINTS_INSUFFICIENT' });
  if (points * 100 > priceCents * POINTS_PER_UNIT) throw new Refusal('抵扣點數超過訂單金額', { code: 'POINTS_OVER_PRICE' });
  const payableCents = Math.max(0, priceCents - (points * 100) / POINTS_PER_UNIT);
  if (Math.round(Number(request.payableCash ?? 0) * 100) !== payableCents) {
    throw new Refusal('應付金額與訂單不符', { code: 'PAYABLE_MISMATCH' });
  }
  return { points, payableCents };
}

export function newOrderId(data, prefix) {
  const id = `${prefix}-${Date.now().toString(36)}-${data.nextOrder}`;
  data.nextOrder += 1;
  return id;
}

/** Applies a paid order: the add-on, the raised limit or the robot; deducts the points; writes the audit. */
export function applyPaid(store, order) {
  const data = quotaData(store);
  const now = Date.now();
  order.status = 'Paid';
  order.paymentStatus = 'Paid';
  order.orderStatus = 'Paid';
  order.needPay = false;
  order.paid = true;
  order.paidTime = now;
  data.points -= order.deductDirvoPoints ?? 0;
  if (order.kind === 'retention') {
    const state = data.addons.get(order.quotaCode) ?? { active: null, pending: null };
    const addon = {
      id: `addon-${order.orderId}`,
      retentionDays: order.durationDays,
      status: state.active ? 'Pending' : 'Active',
      orderId: order.orderId,
      pricingCode: order.pricingCode,
      pricingItemId: order.pricingItemId,
      priceCny: order.priceCny,
      accumulatedDurationDays: order.durationDays,
      accumulatedPaidAmountCny: order.priceCny,
      startTime: now,
      activateTime: state.active ? null : now,
      expireTime: now + order.durationDays * 24 * 60 * 60 * 1000,
      paidTime: now,
      graceEndTime: null,
    };
    if (state.active) state.pending = addon;
    else state.active = addon;
    data.addons.set(order.quotaCode, state);
  } else if (order.kind === 'numeric') {
    const item = data.detail.items.find((i) => i.quotaCode === order.quotaCode);
    if (item) {
      item.limitValue += order.addonValue;
      if (typeof item.usedValue === 'number') item.remainingValue = item.limitValue - item.usedValue;
    }
  }
  data.audits.unshift({
    id: `audit-${order.orderId}`,
    createTime: now,
    updateTime: now,
    auditScene: 'orderpaid',
    title: order.name ?? '',
    subtitle: '',
    category: 'orderpaid',
    quotaCode: order.quotaCode ?? null,
    status: 'success',
    sourceType: 'order',
    sourceBizId: order.orderId,
    remark: `訂單 ${order.orderId}`,
    lumoPointsChange: -(order.deductDirvoPoints ?? 0),
    snapshotJson: '{}',
    pointChangeAmount: -(order.deductDirvoPoints ?? 0),
    occurredAt: now,
  });
}

export function pendingOrder(data, fields) {
  const now = Date.now();
  return {
    status: 'Pending',
    orderStatus: 'Pending',
    paymentStatus: 'Unpaid',
    pointsStatus: 'Reserved',
    needPay: true,
    paid: false,
    createTime: now,
    payStartTime: now,
    reserveTimeoutSeconds: RESERVE_SECONDS,
    payExpireTime: now + RESERVE_SECONDS * 1000,
    ...fields,
  };
}

const unpaidOf = (order) =>
  order && order.status === 'Pending'
    ? {
        orderId: order.orderId,
        accountId: order.accountId,
        bizId: order.bizId,
        pricingCode: order.pricingCode,
        pricingItemId: order.pricingItemId,
        durationDays: order.durationDays,
        priceCny: order.priceCny,
        originalPriceCny: order.originalPriceCny,
        payableCash: order.payableCash,
        status: order.status,
        payUrl: order.payUrl ?? null,
        velnokOrderId: null,
        kimvoOrderId: null,
        orderStatus: order.orderStatus,
        pointsStatus: order.pointsStatus,
        paymentStatus: order.paymentStatus,
        reserveTimeoutSeconds: order.reserveTimeoutSeconds,
        payStartTime: order.payStartTime,
        payExpireTime: order.payExpireTime,
      }
    : null;

export const quotaHandlers = {
  TenantQuotaUsageOverview(args, context) {
    const base = baseQuotaOverview(args, context);
    const data = ownData(context.store, context.session);
    if (!data) return base;
    return { ...base, items: structuredClone(data.overviewItems ?? base.items) };
  },

  TenantQuotaUsageDetail({ request }, { store, session }) {
    const data = ownData(store, session, request?.tenantId);
    if (!data) throw new Refusal('團隊不存在', { code: 'TENANT_NOT_FOUND', status: 404 });
    return { ...structuredClone(data.detail), snapshotTime: Date.now() };
  },

  TenantQuotaPlanChargeRuleList({ request }) {
    return chargeRulesOf(request?.itemId);
  },

  PricingPackageItemListByCode({ request }) {
    const code = String(request?.pricingCode ?? '');
    if (FAILING_PACKAGE_CODES.has(code)) throw new Refusal('擴充包服務暫不可用', { code: 'PACKAGES_UNAVAILABLE', status: 503 });
    return { items: packagesOf(code) };
  },

  TenantRetentionAddonCurrent({ request }, { store, session }) {
    const data = ownData(store, session, request?.tenantId);
    if (!data) throw new Refusal('團隊不存在', { code: 'TENANT_NOT_FOUND', status: 404 });
    const code = String(request?.quotaCode ?? '');
    const state = data.addons.get(code) ?? { active: null, pending: null };
    const unpaid = [...data.orders.values()].reverse().find((o) => o.kind === 'retention' && o.quotaCode === code && o.status === 'Pending');
    return { tenantId: session.tenantId, quotaCode: code, active: state.active, pending: state.pending, unpaidOrder: unpaidOf(unpaid) };
  },

  CancelTenantRetentionAddonOrder({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const order = quotaData(store).orders.get(String(request?.orderId ?? ''));
    if (!order || order.tenantId !== session.tenantId || order.status !== 'Pending') return false;
    order.status = 'Canceled';
    order.orderStatus = 'Canceled';
    return true;
  },

  PointAuthItem({ tenantId }, { store, session }) {
    const data = ownData(store, session, tenantId);
    if (!data) return { tenantId, openId: null, status: null, authorized: false };
    return { tenantId, openId: data.openId, ...authorizationOf(store) };
  },

  AuthorizePoint({ request }, { store, session }) {
    requirePrivilege(store, session, 'Owner');
    const data = ownData(store, session, request?.tenantId);
    if (!data) throw new Refusal('團隊不存在', { code: 'TENANT_NOT_FOUND', status: 404 });
    if (request?.openId !== data.openId) throw new Refusal('點數帳號不符', { code: 'OPEN_ID_MISMATCH' });
    setAuthorization(store, true);
    return true;
  },

  UnauthorizePoint({ tenantId }, { store, session }) {
    requirePrivilege(store, session, 'Owner');
    const data = ownData(store, session, tenantId);
    if (!data) throw new Refusal('團隊不存在', { code: 'TENANT_NOT_FOUND', status: 404 });
    setAuthorization(store, false);
    return true;
  },

  CurrentLumoPoint(_args, { store, session }) {
    const data = ownData(store, session);
    if (!data) return { currentLumoPoint: 0, dirvoPoint: 0, velnokTenantId: null, openId: null };
    return { currentLumoPoint: data.points, dirvoPoint: data.points, velnokTenantId: data.velnokTenantId, openId: data.openId };
  },

  PointAuditList({ request }, { store, session }) {
    const data = ownData(store, session, request?.tenantId);
    const pageSize = 20;
    const pageIndex = Math.max(0, Number(request?.pageIndex) || 0);
    const all = data?.audits ?? [];
    const items = all.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize);
    const deducted = all.filter((a) => a.pointChangeAmount < 0).length;
    return { hasNextPage: (pageIndex + 1) * pageSize < all.length, pageIndex, totalCount: all.length, currentMonthDeductPointCount: deducted, items };
  },

  TenantOrderList({ request }, { store, session }) {
    const data = ownData(store, session);
    const pageSize = Number(request?.pageSize) || 20;
    const pageIndex = Math.max(0, Number(request?.pageIndex) || 0);
    const matching = [...(data?.orders.values() ?? [])]
      .filter((o) => o.tenantId === session.tenantId)
      .filter((o) => !request?.bizId || o.bizId === request.bizId)
      .filter((o) => !request?.status || o.status === request.status)
      .reverse();
    const items = matching.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize).map(publicOrder);
    return { items, totalCount: matching.length, count: items.length, hasNextPage: (pageIndex + 1) * pageSize < matching.length, pageNo: pageIndex + 1, pageIndex, pageSize };
  },

  CreateQuotaOrder({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const data = ownData(store, session);
    if (!data) throw new Refusal('團隊不存在', { code: 'TENANT_NOT_FOUND', status: 404 });
    if (request?.velnokTenantId !== data.velnokTenantId) throw new Refusal('點數平台租戶不符', { code: 'VELNOK_TENANT_MISMATCH' });
    const sale = saleOf(request?.pricingConfigId, request?.pricingItemId);
    if (!sale || sale.kind === 'robot') throw new Refusal('方案不存在', { code: 'PACKAGE_NOT_FOUND', status: 404 });
    const expectedBiz = `${sale.kind === 'retention' ? 'Retention' : 'QuotaAddon'}_${session.tenantId}_${request.pricingCode}`;
    if (request.bizId !== expectedBiz) throw new Refusal('訂單業務編號不符', { code: 'BIZ_ID_MISMATCH' });
    const pending = [...data.orders.values()].some((o) => o.bizId === expectedBiz && o.status === 'Pending' && o.payExpireTime > Date.now());
    if (pending) throw new Refusal('已有待支付訂單，請先完成或刪除', { code: 'ORDER_PENDING' });
    const { points, payableCents } = pricedOrder(data, request, sale.priceCents);
    const orderId = newOrderId(data, 'ord-quota');
    const order = pendingOrder(data, {
      orderId,
      kind: sale.kind,
      tenantId: session.tenantId,
      accountId: session.accountId,
      quotaCode: sale.quotaCode,
      name: sale.name,
      addonValue: sale.addonValue,
      bizId: expectedBiz,
      pricingConfigId: request.pricingConfigId,
      pricingCode: request.pricingCode,
      pricingItemId: request.pricingItemId,
      durationDays: sale.kind === 'retention' ? Number(request.durationDays) || sale.days : null,
      priceCny: sale.priceCents / 100,
      originalPriceCny: request.originalPriceCny ?? sale.priceCents / 100,
      deductDirvoPoints: points,
      deductLumoPoints: 0,
      payableCash: payableCents / 100,
    });
    data.orders.set(orderId, order);
    if (payableCents === 0) applyPaid(store, order);
    return publicOrder(order);
  },

  PayQuotaOrder({ request }, { store, session, headers }) {
    requirePrivilege(store, session, 'Manager');
    const data = ownData(store, session, request?.tenantId);
    const order = data?.orders.get(String(request?.orderId ?? ''));
    if (!order || order.kind === 'robot') throw new Refusal('訂單不存在', { code: 'ORDER_NOT_FOUND', status: 404 });
    if (request.velnokTenantId !== data.velnokTenantId) throw new Refusal('點數平台租戶不符', { code: 'VELNOK_TENANT_MISMATCH' });
    if (order.status !== 'Pending' || order.payExpireTime <= Date.now()) throw new Refusal('訂單已無法支付', { code: 'ORDER_NOT_PAYABLE' });
    order.payUrl = `${originOf(headers)}/pay/${encodeURIComponent(order.orderId)}`;
    order.resultURL = request.resultURL ?? null;
    order.cancelURL = request.cancelURL ?? null;
    return publicOrder(order);
  },

  TenantOrderItem({ request }, { store, session }) {
    const order = ownData(store, session)?.orders.get(String(request?.orderId ?? ''));
    if (!order) throw new Refusal('訂單不存在', { code: 'ORDER_NOT_FOUND', status: 404 });
    return publicOrder(order);
  },
};
