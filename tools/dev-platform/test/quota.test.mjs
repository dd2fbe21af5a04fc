import { afterEach, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { platformClient } from './graphqlLogin.mjs';

let platform;

const { post, loginToken } = platformClient(() => platform.url);

/** A GraphQL caller of the signed-in account answering the root field's envelope. */
async function login(mobile) {
  const token = await loginToken(mobile);
  return async (query, variables) => {
    const result = await post('/graphql', { query, variables }, { authorization: `Bearer ${token}` });
    if (result.errors) throw new Error(result.errors[0].message);
    return Object.values(result.data)[0];
  };
}

const TENANT = 'tenant-demo';
const SN = 'sn-demo-boss';
const VELNOK = `velnok-${TENANT}`;
const ORDER_FIELDS = 'orderId status payUrl needPay paid payableCash deductDirvoPoints priceCny';
const CREATE = `mutation($r: CreateQuotaOrderRequest!) { createQuotaOrder(request: $r) { success msg data { ${ORDER_FIELDS} } } }`;
const PAY = `mutation($r: PayQuotaOrderRequest!) { payQuotaOrder(request: $r) { success msg data { ${ORDER_FIELDS} } } }`;
const CANCEL = 'mutation($r: CancelTenantRetentionAddonOrderRequest!) { cancelTenantRetentionAddonOrder(request: $r) { success msg data } }';
const ADDON = 'query($r: TenantRetentionAddonCurrentRequest!) { tenantRetentionAddonCurrent(request: $r) { success data } }';
const BALANCE = 'query { currentLumoPoint { data { currentLumoPoint dirvoPoint velnokTenantId openId } } }';
const AUDITS = 'query($r: PointAuditListRequest!) { pointAuditList(request: $r) { data { hasNextPage totalCount items { id auditScene status pointChangeAmount } } } }';
const ORDERS = 'query($r: TenantOrderListRequest!) { tenantOrderList(request: $r) { data { items count } } }';
const DETAIL = 'query($r: TenantQuotaUsageDetailRequest!) { tenantQuotaUsageDetail(request: $r) { data } }';

const retentionOrder = (fields = {}) => ({
  velnokTenantId: VELNOK,
  bizId: `Retention_${TENANT}_MESSAGE_RETENTION_DAYS`,
  pricingConfigId: 'rule-msg-90',
  pricingCode: 'MESSAGE_RETENTION_DAYS',
  pricingItemId: 'item-message-retention',
  durationDays: 90,
  priceCny: 100,
  originalPriceCny: 100,
  useTrial: false,
  deductDirvoPoints: 0,
  payableCash: 100,
  ...fields,
});

const customerOrder = (fields = {}) => ({
  velnokTenantId: VELNOK,
  bizId: `QuotaAddon_${TENANT}_CUSTOMER_LIMIT`,
  pricingConfigId: 'cfg-customers',
  pricingCode: 'CUSTOMER_LIMIT',
  pricingItemId: 'pi-customers-100',
  priceCny: 250,
  deductDirvoPoints: 0,
  payableCash: 250,
  ...fields,
});

async function payPage(payUrl, action) {
  const page = await fetch(payUrl.replace('http://127.0.0.1:4180', platform.url));
  assert.match(await page.text(), /付款<\/button>.*取消<\/button>/s);
  const settled = await fetch(payUrl.replace('http://127.0.0.1:4180', platform.url), {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: `action=${action}`,
  });
  const html = await settled.text();
  const json = html.match(/<script type="application\/json" id="payment-finished">(.*?)<\/script>/s)[1];
  return JSON.parse(json);
}

beforeEach(async () => {
  platform = await startDevPlatform({ port: 0 });
});
afterEach(async () => {
  await platform.close();
});

describe('quota orders', () => {
  it('prices the order again and refuses a mismatch, an overdraft or points that are not a multiple of 4', async () => {
    const owner = await login('912345678');
    const cases = [
      [{ deductDirvoPoints: 401, payableCash: 0 }, 'Dirvo 點數需為 4 的倍數'],
      [{ deductDirvoPoints: 404, payableCash: 0 }, '抵扣點數超過訂單金額'],
      [{ deductDirvoPoints: 200, payableCash: 60 }, '應付金額與訂單不符'],
      [{ pricingConfigId: 'rule-msg-trial', priceCny: 2.5, deductDirvoPoints: 4, payableCash: 1.49 }, '應付金額與訂單不符'],
    ];
    for (const [fields, msg] of cases) {
      const answer = await owner(CREATE, { r: retentionOrder(fields) });
      assert.equal(answer.success, false, JSON.stringify(fields));
      assert.equal(answer.msg, msg);
    }
    await post('/__control/quota', { points: 8 });
    const overdraft = await owner(CREATE, { r: retentionOrder({ deductDirvoPoints: 12, payableCash: 97 }) });
    assert.equal(overdraft.msg, '點數餘額不足');
    await post('/__control/quota', { points: 10_000 });
    const cents = await owner(CREATE, { r: retentionOrder({ pricingConfigId: 'rule-msg-trial', priceCny: 2.5, deductDirvoPoints: 4, payableCash: 1.5 }) });
    assert.equal(cents.success, true);
    assert.equal(cents.data.payableCash, 1.5);
  });

  it('an order covered by points is paid at once: the add-on is active, the points gone, the audit written', async () => {
    const owner = await login('912345678');
    const answer = await owner(CREATE, { r: retentionOrder({ deductDirvoPoints: 400, payableCash: 0 }) });
    assert.deepEqual([answer.data.status, answer.data.needPay, answer.data.paid], ['Paid', false, true]);
    const addon = await owner(ADDON, { r: { tenantId: TENANT, quotaCode: 'MESSAGE_RETENTION_DAYS' } });
    assert.equal(addon.data.active.retentionDays, 90);
    assert.equal(addon.data.unpaidOrder, null);
    assert.equal((await owner(BALANCE)).data.currentLumoPoint, 9_600);
    const audits = await owner(AUDITS, { r: { tenantId: TENANT, pageIndex: 0 } });
    assert.deepEqual(audits.data.items[0], { id: `audit-${answer.data.orderId}`, auditScene: 'orderpaid', status: 'success', pointChangeAmount: -400 });
    assert.equal(audits.data.totalCount, 26);
  });

  it('the payment page settles the order and posts payment.finished; a second add-on waits as pending', async () => {
    const owner = await login('912345678');
    const created = await owner(CREATE, { r: retentionOrder({ deductDirvoPoints: 100, payableCash: 75 }) });
    assert.equal(created.data.needPay, true);
    const paid = await owner(PAY, {
      r: { orderId: created.data.orderId, velnokTenantId: VELNOK, tenantId: TENANT, resultURL: 'x://r', cancelURL: 'x://c' },
    });
    const unpaid = (await owner(ADDON, { r: { tenantId: TENANT, quotaCode: 'MESSAGE_RETENTION_DAYS' } })).data.unpaidOrder;
    assert.equal(unpaid.orderId, created.data.orderId);
    assert.equal(unpaid.payUrl, paid.data.payUrl);
    const message = await payPage(paid.data.payUrl, 'pay');
    assert.deepEqual(message, { source: 'lumo-bff', type: 'payment.finished', payload: { orderType: 'quota', orderId: created.data.orderId, status: 'success' } });
    const after = (await owner(ADDON, { r: { tenantId: TENANT, quotaCode: 'MESSAGE_RETENTION_DAYS' } })).data;
    assert.equal(after.active.orderId, created.data.orderId);
    assert.equal(after.unpaidOrder, null);

    const again = await owner(CREATE, { r: retentionOrder({ pricingConfigId: 'rule-msg-180', priceCny: 250, durationDays: 180, payableCash: 250 }) });
    const payAgain = await owner(PAY, { r: { orderId: again.data.orderId, velnokTenantId: VELNOK, tenantId: TENANT } });
    await payPage(payAgain.data.payUrl, 'pay');
    const queued = (await owner(ADDON, { r: { tenantId: TENANT, quotaCode: 'MESSAGE_RETENTION_DAYS' } })).data;
    assert.deepEqual([queued.active.retentionDays, queued.pending.retentionDays], [90, 180]);
  });

  it('a pending numeric order blocks another until it is cancelled; paying raises the limit; cancelling on the page posts cancelled', async () => {
    const owner = await login('912345678');
    const first = await owner(CREATE, { r: customerOrder() });
    await owner(PAY, { r: { orderId: first.data.orderId, velnokTenantId: VELNOK, tenantId: TENANT } });
    const listed = await owner(ORDERS, { r: { pageIndex: 0, bizId: `QuotaAddon_${TENANT}_CUSTOMER_LIMIT`, status: 'Pending' } });
    assert.equal(listed.data.items[0].orderId, first.data.orderId);
    assert.ok(listed.data.items[0].payUrl.endsWith(`/pay/${first.data.orderId}`));
    assert.equal((await owner(CREATE, { r: customerOrder() })).msg, '已有待支付訂單，請先完成或刪除');
    assert.equal((await owner(CANCEL, { r: { orderId: first.data.orderId } })).data, true);

    const second = await owner(CREATE, { r: customerOrder({ deductDirvoPoints: 1000, payableCash: 0 }) });
    assert.equal(second.data.paid, true);
    const limit = (await owner(DETAIL, { r: { tenantId: TENANT } })).data.items.find((i) => i.quotaCode === 'CUSTOMER_LIMIT');
    assert.deepEqual([limit.limitValue, limit.remainingValue], [600, 480]);

    const third = await owner(CREATE, { r: customerOrder() });
    const pay = await owner(PAY, { r: { orderId: third.data.orderId, velnokTenantId: VELNOK, tenantId: TENANT } });
    assert.equal((await payPage(pay.data.payUrl, 'cancel')).payload.status, 'cancelled');
  });

  it('an expired order cannot be paid any more', async () => {
    const owner = await login('912345678');
    const created = await owner(CREATE, { r: customerOrder() });
    await post('/__control/quota/expire', { orderId: created.data.orderId });
    const pay = await owner(PAY, { r: { orderId: created.data.orderId, velnokTenantId: VELNOK, tenantId: TENANT } });
    assert.equal(pay.msg, '訂單已無法支付');
  });

  it('refuses writes below Manager and point authorisation below Owner', async () => {
    const agent = await login('912000111');
    assert.equal((await agent(CREATE, { r: customerOrder() })).msg, '只有擁有者或管理員可以購買或變更方案');
    const owner = await login('912345678');
    const promote = 'mutation($r: SetMemberPrivilegeRequest!) { setMemberPrivilege(request: $r) { success } }';
    await owner(promote, { r: { serviceNumberId: SN, memberId: 'emp-demo-agent', privilege: 'Manager' } });
    assert.equal((await agent(CREATE, { r: customerOrder() })).success, true);
    const authorize = 'mutation($r: AuthorizePointRequest!) { authorizePoint(request: $r) { success msg } }';
    const request = { r: { tenantId: TENANT, openId: 'velnok-open-demo-owner' } };
    assert.equal((await agent(authorize, request)).msg, '只有擁有者可以變更點數授權');
    assert.equal((await owner(authorize, request)).success, true);
    const auth = await owner('query($t: String!) { pointAuthItem(tenantId: $t) { data { authorized status } } }', { t: TENANT });
    assert.deepEqual(auth.data, { authorized: true, status: 'enable' });
  });

  it('audits come 20 a page; the ENTRY_REASON_LIMIT packages fail', async () => {
    const owner = await login('912345678');
    const first = await owner(AUDITS, { r: { tenantId: TENANT, pageIndex: 0 } });
    const second = await owner(AUDITS, { r: { tenantId: TENANT, pageIndex: 1 } });
    assert.deepEqual([first.data.items.length, first.data.hasNextPage, second.data.items.length, second.data.hasNextPage], [20, true, 5, false]);
    const packages = 'query($r: PricingPackageItemListByCodeRequest!) { pricingPackageItemListByCode(request: $r) { success msg } }';
    assert.equal((await owner(packages, { r: { pricingCode: 'ENTRY_REASON_LIMIT' } })).msg, '擴充包服務暫不可用');
  });

  it('the overview follows /__control/quota', async () => {
    const owner = await login('912345678');
    await post('/__control/quota', { items: [{ code: 'TAG_LIMIT', used: 50, limit: 50 }], authorized: true });
    const overview = await owner('query { tenantQuotaUsageOverview { data } }');
    assert.deepEqual(overview.data.items, [{ code: 'TAG_LIMIT', used: 50, limit: 50 }]);
    assert.equal(overview.data.authorized, true);
  });
});

describe('robots', () => {
  const CREATE_ROBOT = 'mutation($r: CreateRobotOrderRequest!) { createRobotOrder(request: $r) { success msg data { orderId status needPay paid robotId payUrl } } }';
  const PAY_ROBOT = 'mutation($r: PayRobotOrderRequest!) { payRobotOrder(request: $r) { success msg data { orderId payUrl } } }';
  const LIST = 'query($r: MyRobotListRequest!) { myRobotList(request: $r) { data { trialUsed items } } }';
  const AI = 'mutation($r: SetServiceNumberAiServiceStatusRequest!) { setServiceNumberAiServiceStatus(request: $r) { success data { status } } }';
  const ITEM = 'query($r: ServiceNumberRobotItemRequest!) { serviceNumberRobotItem(request: $r) { data } }';
  const robotOrder = (fields) => ({ velnokTenantId: VELNOK, pricingConfigId: 'cfg-robot', pricingCode: 'AI_LIMIT', pricingItemId: 'pi-robot-month', useTrial: false, identityType: 'VirtualPersona', name: '新分身', deductDirvoPoints: 0, payableCash: 10, ...fields });

  it('opens the AI service and keeps its status; an admin-set Inactive stays until reopened', async () => {
    const owner = await login('912345678');
    assert.equal((await owner(ITEM, { r: { serviceNumberId: SN } })).data, null);
    assert.equal((await owner(AI, { r: { serviceNumberId: SN, enabled: true } })).data.status, 'Active');
    assert.equal((await owner(ITEM, { r: { serviceNumberId: SN } })).data.aiServiceStatus, 'Active');
    await post('/__control/robots', { serviceNumberId: SN, aiServiceStatus: 'Inactive' });
    assert.equal((await owner(ITEM, { r: { serviceNumberId: SN } })).data.aiServiceStatus, 'Inactive');
  });

  it('buys a robot through the payment page and the trial once', async () => {
    const owner = await login('912345678');
    const created = await owner(CREATE_ROBOT, { r: robotOrder({ deductDirvoPoints: 8, payableCash: 8 }) });
    assert.equal(created.data.needPay, true);
    const pay = await owner(PAY_ROBOT, { r: { orderId: created.data.orderId, velnokTenantId: VELNOK } });
    const message = await payPage(pay.data.payUrl, 'pay');
    assert.deepEqual(message.payload, { orderType: 'robot', orderId: created.data.orderId, status: 'success' });
    const bought = (await owner(LIST, { r: { pricingCode: 'AI_LIMIT' } })).data.items.find((r) => r.robotId === created.data.robotId);
    assert.equal(bought.status, 'Active');
    assert.equal(bought.order.needPay, false);
    assert.equal((await owner(BALANCE)).data.currentLumoPoint, 9_992);

    const trial = robotOrder({ pricingItemId: 'pi-robot-trial', useTrial: true, payableCash: 0, name: '體驗分身' });
    assert.equal((await owner(CREATE_ROBOT, { r: trial })).data.paid, true);
    assert.equal((await owner(LIST, { r: { pricingCode: 'AI_LIMIT' } })).data.trialUsed, true);
    assert.equal((await owner(CREATE_ROBOT, { r: trial })).msg, '體驗方案已使用');
  });

  it('knowledge tasks advance per poll; content naming "reject" ends Rejected', async () => {
    const owner = await login('912345678');
    const scope = { robotId: 'robot-free', robotServiceId: 'rs-free', serviceNumberId: SN };
    const SITE = 'mutation($r: SetRobotServiceWebSiteRequest!) { setRobotServiceWebSite(request: $r) { success msg data } }';
    const TEXT = 'mutation($r: SetRobotServicePlainTextRequest!) { setRobotServicePlainText(request: $r) { success msg data } }';
    const PROGRESS = 'query($r: RobotServiceAttachmentProgressRequest!) { robotServiceAttachmentProgress(request: $r) { data } }';
    const ASSETS = 'query($r: RobotServiceAssetsRequest!) { robotServiceAssets(request: $r) { data } }';
    const site = await owner(SITE, { r: { ...scope, webSites: [{ url: 'https://example.com' }] } });
    const polls = [];
    for (let i = 0; i < 3; i += 1) polls.push((await owner(PROGRESS, { r: { ...scope, taskId: site.data.taskId } })).data.tasks[0]);
    assert.deepEqual(polls.map((p) => [p.progress, p.status]), [[40, 'Processing'], [80, 'Processing'], [100, 'Completed']]);
    const assets = (await owner(ASSETS, { r: scope })).data.assets[0];
    assert.deepEqual(assets.urlContents, [{ websiteUrl: 'https://example.com', remark: '' }]);
    assert.equal((await owner(SITE, { r: { ...scope, webSites: [{ url: 'https://second.example' }] } })).msg, '僅允許一組網站連結');

    const text = await owner(TEXT, { r: { ...scope, content: 'please reject me' } });
    await owner(PROGRESS, { r: { ...scope, taskId: text.data.taskId } });
    assert.equal((await owner(PROGRESS, { r: { ...scope, taskId: text.data.taskId } })).data.tasks[0].status, 'Rejected');
  });
});
