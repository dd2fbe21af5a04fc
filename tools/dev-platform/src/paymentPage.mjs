// The payment page a payUrl leads to (/pay/<orderId>): the order's amount and the "付款" and
// "取消" buttons. Either settles the order, then the page tells the window holding it through
// the "payment.finished" message. Also the quota and robot control paths of tests.
import { quotaData, reseedQuotaData } from './quotaData.mjs';
import { applyPaid, authorizationOf, setAuthorization } from './handlers/quota.mjs';
import { activateRobot, closeRobotOrder, robotFile } from './handlers/robots.mjs';

const escapeHtml = (value) =>
  String(value ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

/** JSON inside a script element: nothing in it can close the element. */
const scriptJson = (value) => JSON.stringify(value).replace(/</g, '\\u003c').replace(/>/g, '\\u003e').replace(/&/g, '\\u0026');

function page(title, body) {
  return `<!doctype html><html lang="zh-Hant"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head><body>${body}</body></html>`;
}

function settle(store, order, action) {
  const data = quotaData(store);
  if (order.status !== 'Pending') return order.status === 'Paid' ? 'success' : 'cancelled';
  if (order.payExpireTime <= Date.now()) {
    order.status = 'Expired';
    if (order.kind === 'robot') closeRobotOrder(data, order, 'Expired');
    return 'expired';
  }
  if (action === 'pay') {
    applyPaid(store, order);
    if (order.kind === 'robot') activateRobot(data, order);
    return 'success';
  }
  order.status = 'Canceled';
  order.orderStatus = 'Canceled';
  if (order.kind === 'robot') closeRobotOrder(data, order, 'Canceled');
  return 'cancelled';
}

const orderTypeOf = (order) => (order.kind === 'robot' ? 'robot' : 'quota');

/** Answers /pay/* and /robot-files/*; null for other paths. */
export function handlePayment(req, body, store) {
  const path = req.url.split('?')[0];
  if (path.startsWith('/robot-files/') && req.method === 'GET') {
    const file = robotFile(store, path);
    if (!file) return { status: 404, type: 'text/plain; charset=utf-8', body: 'not found' };
    return { status: 200, type: 'application/octet-stream', body: file.content ?? '' };
  }
  if (!path.startsWith('/pay/')) return null;
  const orderId = decodeURIComponent(path.slice('/pay/'.length));
  const order = quotaData(store).orders.get(orderId);
  const html = (status, text) => ({ status, type: 'text/html; charset=utf-8', body: text });
  if (!order) return html(404, page('付款', '<p>訂單不存在</p>'));
  if (req.method === 'GET') {
    const points = order.deductDirvoPoints ? `<p>點數抵扣 ${escapeHtml(order.deductDirvoPoints)} 點</p>` : '';
    return html(
      200,
      page(
        '付款',
        `<h1>付款</h1><p>訂單 ${escapeHtml(order.orderId)}</p><p>${escapeHtml(order.name ?? '')}</p>` +
          `<p>應付金額 NTD ${escapeHtml(order.payableCash)}</p>${points}` +
          `<form method="post"><button name="action" value="pay">付款</button><button name="action" value="cancel">取消</button></form>`,
      ),
    );
  }
  if (req.method !== 'POST') return html(405, page('付款', '<p>不支援的請求</p>'));
  const action = new URLSearchParams(body.toString('utf8')).get('action') === 'pay' ? 'pay' : 'cancel';
  const status = settle(store, order, action);
  const message = { source: 'lumo-bff', type: 'payment.finished', payload: { orderType: orderTypeOf(order), orderId: order.orderId, status } };
  const text = { success: '付款完成', cancelled: '已取消付款', expired: '訂單已超時' }[status];
  return html(
    200,
    page(
      text,
      `<p>${text}</p><script type="application/json" id="payment-finished">${scriptJson(message)}</script>` +
        `<script>window.parent.postMessage(JSON.parse(document.getElementById('payment-finished').textContent), '*');</script>`,
    ),
  );
}

/** /__control/quota and /__control/robots: what tests set and read. */
export function handleQuotaControl(path, method, input, store) {
  if (path === '/__control/quota/reseed' && method === 'POST') {
    setAuthorization(store, false);
    reseedQuotaData(store);
    return { status: 200, body: { ok: true } };
  }
  if (!path.startsWith('/__control/quota') && !path.startsWith('/__control/robots')) return null;
  const data = quotaData(store);
  if (path === '/__control/quota' && method === 'GET') {
    return { status: 200, body: { points: data.points, authorization: authorizationOf(store), orders: [...data.orders.values()], addons: Object.fromEntries(data.addons), detail: data.detail } };
  }
  if (path === '/__control/quota' && method === 'POST') {
    if ('items' in input) data.overviewItems = input.items === null ? null : structuredClone(input.items);
    if ('authorized' in input) setAuthorization(store, input.authorized === true);
    if (Number.isInteger(input.points)) data.points = input.points;
    return { status: 200, body: { ok: true } };
  }
  if (path === '/__control/quota/expire' && method === 'POST') {
    const order = data.orders.get(String(input.orderId ?? ''));
    if (!order) return { status: 404, body: { message: 'no such order' } };
    order.payExpireTime = Date.now() - 1000;
    order.payStartTime = order.payExpireTime - order.reserveTimeoutSeconds * 1000;
    const robot = data.robots.find((r) => r.id === order.robotEntryId);
    if (robot?.order?.latest?.orderId === order.orderId) Object.assign(robot.order.latest, { payStartTime: order.payStartTime, payExpireTime: order.payExpireTime });
    return { status: 200, body: { ok: true } };
  }
  if (path === '/__control/robots' && method === 'POST') {
    if ('trialUsed' in input) data.trialUsed = input.trialUsed === true;
    if (input.serviceNumberId && input.aiServiceStatus) data.aiStatus.set(input.serviceNumberId, String(input.aiServiceStatus));
    return { status: 200, body: { ok: true } };
  }
  if (path === '/__control/robots' && method === 'GET') {
    return { status: 200, body: { robots: data.robots, aiStatus: Object.fromEntries(data.aiStatus), knowledge: Object.fromEntries(data.knowledge) } };
  }
  return null;
}
