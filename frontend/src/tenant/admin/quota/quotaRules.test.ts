import { describe, expect, it } from 'vitest';
import {
  auditPageOf,
  packagesOf,
  quotaDetailOf,
  rulePackagesOf,
  chargeRulesOf,
  unpaidOrderOf,
} from './quotaRecords';
import {
  allPointsFor,
  auditKindLabel,
  auditPageCount,
  auditStatusLabel,
  auditTone,
  bizIdOf,
  deductionOf,
  enteredPoints,
  extraDaysTextOf,
  needsPayment,
  numericOrderExpired,
  packageDaysOf,
  paymentReturnUrls,
  priceCentsOf,
  retentionOrderExpired,
  retentionStatusOf,
  shownItemsOf,
} from './quotaRules';
import { paymentFinishedOf } from './paymentMessage';

describe('deduction and payable cash', () => {
  // [price, balance, entered, points deducted, payable cents, valid]
  it.each([
    [100, 1_000, 400, 400, 0, true],
    [1_000, 10_000, 401, 401, 89_975, false],
    [1_000, 10_000, 10_000, 4_000, 0, true],
    [100, 10_000, 401, 400, 0, true],
    [10, 10_000, 10, 10, 750, false],
    [2, 10_000, 12, 8, 0, true],
    [2.5, 10_000, 4, 4, 150, true],
    [2.5, 10_000, 100, 10, 0, false],
    [2.5, 3, 100, 3, 175, false],
    [0, 500, 40, 0, 0, true],
  ])('price %d, balance %d, entered %d', (price, balance, entered, points, payable, valid) => {
    const deduction = deductionOf(
      entered,
      balance,
      priceCentsOf({ discountPriceCny: price, priceCny: null }),
    );
    expect([deduction.points, deduction.payableCents, deduction.valid]).toEqual([
      points,
      payable,
      valid,
    ]);
  });

  it.each([
    [100, 1_000, 400],
    [2.5, 10_000, 8],
    [1_000, 10_003, 4_000],
    [100, 7, 4],
    [100, 3, 0],
  ])('"全部使用" on price %d with %d points fills %d', (price, balance, all) => {
    expect(allPointsFor(balance, Math.round(price * 100))).toBe(all);
  });

  it('reads digits only; the price is the discount, else the list price, never below 0', () => {
    expect(enteredPoints('1,2a3')).toBe(123);
    expect(enteredPoints('')).toBe(0);
    expect(priceCentsOf({ discountPriceCny: null, priceCny: 2.5 })).toBe(250);
    expect(priceCentsOf({ discountPriceCny: -3, priceCny: 10 })).toBe(0);
    expect(priceCentsOf({ discountPriceCny: null, priceCny: null })).toBe(0);
  });
});

describe('orders', () => {
  it.each([
    ['MESSAGE_RETENTION_DAYS', true, 'Retention_t1_MESSAGE_RETENTION_DAYS'],
    ['CUSTOMER_LIMIT', false, 'QuotaAddon_t1_CUSTOMER_LIMIT'],
    ['ENTRY_REASON_LIMIT', false, 'QuotaAddon_t1_ENTRY_REASON_LIMIT'],
    ['TAG_LIMIT', false, 'Quota_t1_TAG_LIMIT'],
  ])('bizId of %s', (code, retention, bizId) => {
    expect(bizIdOf('t1', code, retention)).toBe(bizId);
  });

  it.each([
    [{ needPay: true }, true],
    [{ status: ' Pending ' }, true],
    [{ latestOrderStatus: 'CREATED' }, true],
    [{ paymentStatus: 'unpaid' }, true],
    [{ orderStatus: 'Paid', status: 'Success' }, false],
    [{ needPay: false, status: 'Paid' }, false],
    [{}, false],
  ])('needs payment: %j → %s', (order, expected) => {
    expect(needsPayment(order)).toBe(expected);
  });

  const NOW = 1_800_000_000_000;
  const order = (fields: Record<string, unknown>) => unpaidOrderOf({ orderId: 'o', ...fields })!;
  it.each([
    ['deadline passed', { payExpireTime: NOW - 1 }, true, true],
    ['deadline now', { payExpireTime: NOW }, true, true],
    ['deadline ahead', { payExpireTime: NOW + 1 }, false, false],
    [
      'start + reserve passed',
      { payStartTime: NOW - 901_000, reserveTimeoutSeconds: 900 },
      true,
      false,
    ],
    ['start + reserve ahead', { payStartTime: NOW, reserveTimeoutSeconds: 900 }, false, false],
    ['no deadline, closed', { status: 'Cancelled' }, true, false],
    ['no deadline, timeout payment', { paymentStatus: 'TIMEOUT' }, true, false],
    ['no deadline, pending', { status: 'Pending' }, false, false],
  ])('expiry: %s', (_name, fields, retention, numeric) => {
    expect(retentionOrderExpired(order(fields), NOW)).toBe(retention);
    expect(numericOrderExpired(order(fields), NOW)).toBe(numeric);
  });

  it('status lines: expired unpaid, unpaid, pending, active, none', () => {
    const state = (fields: Record<string, unknown>) => ({
      tenantId: null,
      quotaCode: null,
      active: null,
      pending: null,
      unpaidOrder: null,
      ...fields,
    });
    const addon = {
      id: 'a',
      retentionDays: 90,
      status: 'Active',
      orderId: null,
      priceCny: null,
      startTime: null,
      expireTime: null,
    };
    expect(
      retentionStatusOf(
        state({ unpaidOrder: order({ payExpireTime: NOW - 1 }), active: addon }),
        NOW,
      ),
    ).toBe('expiredUnpaid');
    expect(retentionStatusOf(state({ unpaidOrder: order({ payExpireTime: NOW + 1 }) }), NOW)).toBe(
      'unpaid',
    );
    expect(retentionStatusOf(state({ pending: addon, active: addon }), NOW)).toBe('pending');
    expect(retentionStatusOf(state({ active: addon }), NOW)).toBe('active');
    expect(retentionStatusOf(undefined, NOW)).toBe('none');
  });

  it('return addresses under the page origin, or the local stand-in without one', () => {
    expect(paymentReturnUrls('tauri://localhost', 't 1', 'o&1')).toEqual({
      resultURL: 'tauri://localhost/quota-payment/result?tenantId=t+1&orderId=o%261',
      cancelURL: 'tauri://localhost/quota-payment/cancel?tenantId=t+1&orderId=o%261',
    });
    expect(paymentReturnUrls('null', 't', 'o').resultURL).toBe(
      'http://localhost:1420/quota-payment/result?tenantId=t&orderId=o',
    );
  });

  it('accepts the completion message only from the payment origin, for its order type and id', () => {
    const expected = {
      origin: 'http://127.0.0.1:4180',
      orderType: 'quota' as const,
      orderId: 'o1',
    };
    const data = {
      source: 'lumo-bff',
      type: 'payment.finished',
      payload: { orderType: 'quota', orderId: 'o1', status: 'success' },
    };
    const accepted = (origin: string, value: unknown) =>
      paymentFinishedOf({ origin, data: value }, expected) !== null;
    expect(accepted('http://127.0.0.1:4180', data)).toBe(true);
    expect(accepted('http://127.0.0.1:4181', data)).toBe(false);
    expect(accepted('http://127.0.0.1:4180', { ...data, source: 'other' })).toBe(false);
    expect(accepted('http://127.0.0.1:4180', { ...data, type: 'payment.started' })).toBe(false);
    expect(
      accepted('http://127.0.0.1:4180', {
        ...data,
        payload: { ...data.payload, orderType: 'robot' },
      }),
    ).toBe(false);
    expect(
      accepted('http://127.0.0.1:4180', { ...data, payload: { ...data.payload, orderId: 'o2' } }),
    ).toBe(false);
    expect(accepted('http://127.0.0.1:4180', 'payment.finished')).toBe(false);
  });
});

describe('items, packages and the audit', () => {
  const detail = quotaDetailOf({
    items: [
      { itemId: 'i-cust', quotaCode: ' customer_limit ', quotaName: '客戶數量', limitValue: 10 },
      { itemId: 'i-att', quotaCode: 'X', quotaName: '附件保存天數', limitValue: 30 },
      { itemId: 'i-entry', quotaCode: 'ENTRY_REASON_LIMIT' },
      { itemId: 'MESSAGE_RETENTION_DAYS_ITEM', quotaCode: null, limitValue: 30 },
      { itemId: 'i-msg2', quotaCode: 'MESSAGE_RETENTION' },
      { itemId: 'i-tag', quotaCode: 'TAG_LIMIT' },
    ],
  });

  it('shows two retention items, message first, then customers before entry reasons', () => {
    const shown = shownItemsOf(detail.items);
    expect(shown.retention.map((i) => i.itemId)).toEqual(['MESSAGE_RETENTION_DAYS_ITEM', 'i-msg2']);
    expect(shown.numeric.map((i) => i.itemId)).toEqual(['i-cust', 'i-entry']);
  });

  it('turns charge rules into packages sorted by sort, rules without sort last', () => {
    const item = detail.items[3]!;
    const rules = chargeRulesOf([
      { id: 'r3', name: 'C', unitPrice: 3 },
      { id: 'r2', quotaCode: 'Q2', sort: 2, planItemId: 'p2' },
      { id: 'r1', name: 'A', sort: 1, unitPrice: 2.5, description: '保存 35 天' },
    ]);
    const packages = rulePackagesOf(rules, item);
    expect(
      packages.map((p) => [p.id, p.pricingItemId, p.pricingCode, p.name, p.discountPriceCny]),
    ).toEqual([
      ['r1', 'r1', 'MESSAGE_RETENTION_DAYS_ITEM', 'A', 2.5],
      ['r2', 'p2', 'Q2', 'Q2', 0],
      ['r3', 'r3', 'MESSAGE_RETENTION_DAYS_ITEM', 'C', 3],
    ]);
    expect(packagesOf({ items: [{ id: 'x' }] }).map((p) => p.id)).toEqual(['x']);
    expect(packagesOf([{ id: 'y' }]).map((p) => p.id)).toEqual(['y']);
  });

  it.each([
    ['保存 90 天，比預設多保存 60 天', 90, '60'],
    ['保存 90 天', 90, '60'],
    ['無天數說明', 30, '無天數說明'],
    ['保存 20 天', 20, '保存 20 天'],
  ])('days and extra days of "%s"', (description, days, extra) => {
    const pkg = packagesOf([{ id: 'p', description }])[0]!;
    expect(packageDaysOf(pkg, 30)).toBe(days);
    expect(extraDaysTextOf(pkg, 30)).toBe(extra);
  });

  it('audit rows: newest first, kinds, statuses, tones and pages', () => {
    const page = auditPageOf({
      totalCount: 41,
      items: [
        { id: 'old', occurredAt: 1 },
        { id: 'new', occurredAt: null, createTime: 5 },
        { id: 'mid', occurredAt: 3 },
      ],
    });
    expect(page.items.map((a) => a.id)).toEqual(['new', 'mid', 'old']);
    expect(auditPageCount(41)).toBe(3);
    expect(auditPageCount(0)).toBe(1);
    const kind = (fields: Record<string, string | null>) =>
      auditKindLabel({ auditScene: null, category: '', sourceType: null, ...fields });
    expect([
      kind({ auditScene: 'QuotaDeduct' }),
      kind({ category: 'orderpaid' }),
      kind({ sourceType: 'OrderCompensation' }),
      kind({ category: '活動' }),
      kind({}),
    ]).toEqual(['超額扣點', '功能消費', '訂單補償', '活動', '--']);
    expect(['SUCCESS', 'skipped', 'Booked', 'custom', ''].map(auditStatusLabel)).toEqual([
      '已扣款',
      '福利抵扣',
      '已掛帳',
      'custom',
      '--',
    ]);
    expect(
      ['success', '已掛帳', 'processing', '待扣款', 'failed', 'skipped'].map(auditTone),
    ).toEqual(['success', 'booked', 'pending', 'pending', 'danger', 'muted']);
  });
});
