// The demo tenant's points, quota detail, charge rules, packages, retention add-ons, orders and
// robots, one copy per store. Orders settle through the payment page (/pay/<orderId>).
const DAY = 24 * 60 * 60 * 1000;
export const RESERVE_SECONDS = 900;
export const POINTS_PER_UNIT = 4;

const byStore = new WeakMap();

const AUDIT_KINDS = ['quotadeduct', 'orderpaid', 'ordercompensation', 'refund'];
const AUDIT_STATUSES = ['success', 'pending', 'failed', 'skipped', 'booked', 'processing'];
const AUDIT_CODES = ['CUSTOMER_LIMIT', 'TAG_LIMIT', 'BROADCAST_LIMIT', 'MESSAGE_RETENTION_DAYS', 'CUSTOM_CODE'];

function seedAudits(tenantId, now) {
  return Array.from({ length: 25 }, (_, index) => {
    const kind = AUDIT_KINDS[index % AUDIT_KINDS.length];
    const at = now - (index + 1) * 3 * 60 * 60 * 1000;
    return {
      id: `audit-${index + 1}`,
      createTime: at,
      updateTime: at,
      // every fourth record names its kind by category or source type only
      auditScene: index % 8 === 3 ? null : kind,
      title: `扣點紀錄 ${index + 1}`,
      subtitle: index % 5 === 0 ? '系統自動扣點' : '',
      category: index % 8 === 3 ? '活動贈點' : kind,
      quotaCode: AUDIT_CODES[index % AUDIT_CODES.length],
      status: AUDIT_STATUSES[index % AUDIT_STATUSES.length],
      sourceType: kind,
      sourceBizId: `${tenantId}-biz-${index + 1}`,
      remark: index % 3 === 0 ? `第 ${index + 1} 筆超額使用` : '',
      lumoPointsChange: -(index + 1) * 4,
      snapshotJson: '{}',
      pointChangeAmount: kind === 'ordercompensation' ? (index + 1) * 4 : -(index + 1) * 4,
      // the oldest record has no occurrence time of its own
      occurredAt: index === 24 ? null : at,
    };
  });
}

function seedDetail(tenant, now) {
  const item = (fields) => ({
    categoryCode: 'BASIC',
    categoryName: '基礎配額',
    usageRate: null,
    status: 'Normal',
    overLimit: false,
    chargePolicyType: 'Package',
    chargePolicyLabel: null,
    pointDeductUnitPrice: null,
    displayHint: null,
    lastUpdateTime: now,
    ...fields,
  });
  return {
    tenantId: tenant.id,
    tenantName: tenant.name,
    tenantType: 'Business',
    planId: 'plan-standard',
    planName: '標準方案',
    scopeType: 'Tenant',
    snapshotTime: now,
    riskSummary: { overLimitCount: 1, highUsageCount: 1, lowBalanceAlert: false, status: 'Normal' },
    usageSummary: { quotaItemCount: 5, overLimitCount: 1, deviationCount: 0 },
    items: [
      item({ itemId: 'item-employee', quotaCode: 'EMPLOYEE_LIMIT', quotaName: '員工(秘書)數量', unit: '人', limitValue: 5, usedValue: 2, remainingValue: 3 }),
      item({
        itemId: 'item-attachment-retention',
        quotaCode: 'ATTACHMENT_RETENTION_DAYS',
        quotaName: '附件保存天數',
        unit: '天',
        limitValue: 30,
        chargePolicyLabel: '附件延長 90 天/附件延長 180 天',
        displayHint: '附件超過保存天數後自動清除',
      }),
      item({ itemId: 'item-entry-reasons', quotaCode: 'ENTRY_REASON_LIMIT', quotaName: '進線原因數', unit: '個', limitValue: 20, usedValue: 20, remainingValue: 0, status: 'Exceeded', overLimit: true }),
      item({ itemId: 'item-message-retention', quotaCode: 'MESSAGE_RETENTION_DAYS', quotaName: '訊息保存天數', unit: '天', limitValue: 30 }),
      item({ itemId: 'item-customers', quotaCode: 'CUSTOMER_LIMIT', quotaName: '客戶數量', unit: '人', limitValue: 500, usedValue: 120, remainingValue: 380, usageRate: 24 }),
    ],
  };
}

const rule = (fields) => ({
  createTime: 1_760_000_000_000,
  updateTime: 1_760_000_000_000,
  ruleType: 'RetentionExtension',
  billingUnit: 'Once',
  currency: 'NTD',
  effectUnit: 'Day',
  recommend: false,
  effectiveDate: 1_760_000_000_000,
  status: 'Enable',
  ...fields,
});

const RULES = {
  'item-message-retention': [
    rule({ id: 'rule-msg-180', planItemId: 'item-message-retention', quotaCode: 'MESSAGE_RETENTION_DAYS', name: '訊息延長 180 天', description: '訊息保存 180 天，比預設多保存 150 天', unitPrice: 250, effectValue: 180, sort: 2 }),
    rule({ id: 'rule-msg-90', planItemId: 'item-message-retention', quotaCode: 'MESSAGE_RETENTION_DAYS', name: '訊息延長 90 天', description: '訊息保存 90 天', unitPrice: 100, effectValue: 90, sort: 1, recommend: true }),
    rule({ id: 'rule-msg-trial', planItemId: 'item-message-retention', quotaCode: 'MESSAGE_RETENTION_DAYS', name: '訊息延長體驗', description: '體驗 35 天', unitPrice: 2.5, effectValue: 35, sort: null }),
  ],
  'item-attachment-retention': [
    rule({ id: 'rule-att-90', planItemId: 'item-attachment-retention', quotaCode: 'ATTACHMENT_RETENTION_DAYS', name: '附件延長 90 天', description: '附件保存 90 天', unitPrice: 120, effectValue: 90, sort: 1 }),
  ],
};

const pricingPackage = (fields) => ({
  status: 'Enable',
  startTime: 1_760_000_000_000,
  endTime: null,
  trial: false,
  durationMonths: 12,
  discountPriceCny: null,
  discountRate: null,
  trialEnabled: false,
  trialDays: null,
  ...fields,
});

const PACKAGES = {
  CUSTOMER_LIMIT: [
    pricingPackage({ id: 'pkg-customers-100', pricingConfigId: 'cfg-customers', pricingItemId: 'pi-customers-100', pricingCode: 'CUSTOMER_LIMIT', name: '客戶擴充 100 人', code: 'CUSTOMER_100', priceCny: 300, discountPriceCny: 250, addonValue: 100, description: '客戶上限增加 100 人' }),
    pricingPackage({ id: 'pkg-customers-500', pricingConfigId: 'cfg-customers', pricingItemId: 'pi-customers-500', pricingCode: 'CUSTOMER_LIMIT', name: '客戶擴充 500 人', code: 'CUSTOMER_500', priceCny: 1000, addonValue: 500, description: '客戶上限增加 500 人' }),
  ],
  AI_LIMIT: [
    pricingPackage({ id: 'pkg-robot-trial', pricingConfigId: 'cfg-robot', pricingItemId: 'pi-robot-trial', pricingCode: 'AI_LIMIT', name: '分身體驗 7 天', code: 'AI_TRIAL', trial: true, trialEnabled: true, trialDays: 7, durationMonths: 0, priceCny: 0, addonValue: 1, description: '每個團隊可體驗一次' }),
    pricingPackage({ id: 'pkg-robot-month', pricingConfigId: 'cfg-robot', pricingItemId: 'pi-robot-month', pricingCode: 'AI_LIMIT', name: '分身月方案', code: 'AI_MONTH', durationMonths: 1, priceCny: 10, addonValue: 1, description: '30 天' }),
    pricingPackage({ id: 'pkg-robot-year', pricingConfigId: 'cfg-robot', pricingItemId: 'pi-robot-year', pricingCode: 'AI_LIMIT', name: '分身年方案', code: 'AI_YEAR', priceCny: 100, discountPriceCny: 96, addonValue: 1, description: '365 天' }),
  ],
};

/** Package codes whose package list the platform cannot answer. */
export const FAILING_PACKAGE_CODES = new Set(['ENTRY_REASON_LIMIT']);

function seedRobots(now) {
  const base = (fields) => ({
    identityType: 'VirtualPersona',
    status: 'Active',
    trial: false,
    expireTime: now + 180 * DAY,
    order: {
      paymentStatus: 'Paid',
      needPay: false,
      latest: null,
      current: { orderId: `ord-${fields.id}`, pricingCode: 'AI_LIMIT', pricingDurationDays: 365, pricingPriceCny: 100, paidTime: now - 30 * DAY },
    },
    bindingServiceNumber: null,
    ...fields,
  });
  const pending = (id, name, deadline) =>
    base({
      id,
      robotId: `robot-${id}`,
      robotServiceId: `rs-${id}`,
      name,
      status: 'Pending',
      expireTime: null,
      order: {
        paymentStatus: 'Unpaid',
        needPay: true,
        latest: { orderId: `ord-${id}`, status: 'Pending', pricingCode: 'AI_LIMIT', payUrl: null, reserveTimeoutSeconds: RESERVE_SECONDS, payStartTime: deadline - RESERVE_SECONDS * 1000, payExpireTime: deadline },
        current: null,
      },
    });
  return [
    base({ id: 'free', robotId: 'robot-free', robotServiceId: 'rs-free', name: '小幫手' }),
    pending('pending', '待付款分身', now + 10 * 60 * 1000),
    pending('lapsed', '逾時分身', now - 60 * 1000),
    base({ id: 'expired', robotId: 'robot-expired', robotServiceId: 'rs-expired', name: '過期分身', expireTime: now - DAY }),
    base({ id: 'busy', robotId: 'robot-busy', robotServiceId: 'rs-busy', name: '客服分身', identityType: 'VirtualEmployee', bindingServiceNumber: { status: 'Bound', id: 'sn-elsewhere', name: '另一個服務號' } }),
    base({ id: 'broken', robotId: 'robot-broken', robotServiceId: null, name: '未完成分身' }),
  ];
}

export function quotaData(store) {
  if (!byStore.has(store)) {
    const now = Date.now();
    const tenant = store.tenant;
    const robots = seedRobots(now);
    const orders = new Map();
    for (const robot of robots) {
      const latest = robot.order.latest;
      if (latest)
        orders.set(latest.orderId, {
          orderId: latest.orderId,
          kind: 'robot',
          tenantId: tenant.id,
          bizId: robot.robotId,
          status: 'Pending',
          pricingConfigId: 'cfg-robot',
          pricingCode: 'AI_LIMIT',
          pricingItemId: 'pi-robot-month',
          durationDays: 30,
          priceCny: 10,
          payableCash: 10,
          deductDirvoPoints: 0,
          deductLumoPoints: 0,
          createTime: latest.payStartTime,
          payStartTime: latest.payStartTime,
          payExpireTime: latest.payExpireTime,
          reserveTimeoutSeconds: RESERVE_SECONDS,
          robotEntryId: robot.id,
          needPay: true,
          paid: false,
        });
    }
    byStore.set(store, {
      /** the balance: Lumo and Dirvo points are one pool here */
      points: 10_000,
      velnokTenantId: `velnok-${tenant.id}`,
      openId: 'velnok-open-demo-owner',
      /** the authorisation's status while not authorised */
      authorizationStatus: 'disable',
      audits: seedAudits(tenant.id, now),
      detail: seedDetail(tenant, now),
      /** quota code -> {active, pending} add-ons */
      addons: new Map([
        [
          'ATTACHMENT_RETENTION_DAYS',
          {
            active: { id: 'addon-att-1', retentionDays: 90, status: 'Active', orderId: 'ord-att-1', pricingCode: 'ATTACHMENT_RETENTION_DAYS', pricingItemId: 'item-attachment-retention', priceCny: 120, accumulatedDurationDays: 90, accumulatedPaidAmountCny: 120, startTime: now - 10 * DAY, activateTime: now - 10 * DAY, expireTime: now + 80 * DAY, paidTime: now - 10 * DAY, graceEndTime: now + 87 * DAY },
            pending: null,
          },
        ],
      ]),
      orders,
      nextOrder: 1,
      robots,
      trialUsed: false,
      /** service number id -> AI service status set by SetServiceNumberAiServiceStatus or control */
      aiStatus: new Map(),
      /** null: the administration overview as seeded; else these items */
      overviewItems: null,
      knowledge: new Map(),
      tasks: new Map(),
      nextTask: 1,
    });
  }
  return byStore.get(store);
}

/** Forgets the store's quota data: the next use seeds it afresh. */
export function reseedQuotaData(store) {
  byStore.delete(store);
}

export const chargeRulesOf = (itemId) => structuredClone(RULES[itemId] ?? []);
export const packagesOf = (code) => structuredClone(PACKAGES[code] ?? []);

/** The price of a package in cents: discountPriceCny, else priceCny, never below 0. */
export function priceCentsOf(pkg) {
  const price = Number(pkg.discountPriceCny ?? pkg.priceCny ?? 0);
  return Number.isFinite(price) && price > 0 ? Math.round(price * 100) : 0;
}

/** What a sale costs: the package (a numeric or robot package, or a retention rule) by id. */
export function saleOf(pricingConfigId, pricingItemId) {
  for (const rules of Object.values(RULES)) {
    const found = rules.find((r) => r.id === pricingConfigId);
    if (found) return { kind: 'retention', quotaCode: found.quotaCode, priceCents: Math.round(found.unitPrice * 100), days: found.effectValue, name: found.name };
  }
  for (const packages of Object.values(PACKAGES)) {
    const found = packages.find((p) => p.pricingItemId === pricingItemId || p.id === pricingItemId);
    if (found) return { kind: found.pricingCode === 'AI_LIMIT' ? 'robot' : 'numeric', quotaCode: found.pricingCode, priceCents: priceCentsOf(found), addonValue: found.addonValue, trial: found.trial === true, name: found.name, days: found.trial ? found.trialDays : found.durationMonths * 30 || 365 };
  }
  return null;
}
