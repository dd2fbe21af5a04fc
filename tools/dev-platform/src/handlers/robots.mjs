// The tenant's robots: the AI service status of the boss service number, the robot list, robot
// orders and renewals, and each robot's knowledge (files, one web site, one video link, texts)
// processed by tasks that advance once per progress poll, and its role prompt.
import { Refusal } from '../refusal.mjs';
import { storedRobotSettings } from './admin.mjs';
import { applyPaid, newOrderId, originOf, pendingOrder, pricedOrder, requirePrivilege } from './quota.mjs';
import { quotaData, saleOf } from '../quotaData.mjs';

const DAY = 24 * 60 * 60 * 1000;
/** Progress a task makes per poll. */
export const TASK_STEP = 40;

function bossOf(store, session, id) {
  const boss = store.tenantById(session.tenantId)?.bossServiceNumber;
  if (!boss || boss.id !== id) throw new Refusal('服務號不存在', { code: 'SERVICE_NUMBER_NOT_FOUND', status: 404 });
  return boss;
}

function ownData(store, session) {
  if (session.tenantId !== store.tenant.id) throw new Refusal('團隊不存在', { code: 'TENANT_NOT_FOUND', status: 404 });
  return quotaData(store);
}

const robotOrderOf = (order) => ({
  orderId: order.orderId,
  status: order.status,
  payUrl: order.payUrl ?? null,
  needPay: order.needPay,
  paid: order.paid,
  robotId: order.bizId ?? null,
  expireTime: order.robotExpireTime ?? null,
  reserveTimeoutSeconds: order.reserveTimeoutSeconds ?? null,
  payStartTime: order.payStartTime ?? null,
  payExpireTime: order.payExpireTime ?? null,
  message: order.message ?? null,
});

/** A paid robot order: the robot is active for the package's days more. */
export function activateRobot(data, order) {
  const robot = data.robots.find((r) => r.id === order.robotEntryId);
  if (!robot) return;
  const now = Date.now();
  const from = Math.max(now, Number(robot.expireTime) || 0);
  robot.expireTime = from + (order.durationDays ?? 30) * DAY;
  robot.status = 'Active';
  robot.trial = order.trial === true;
  robot.robotServiceId = robot.robotServiceId ?? `rs-${robot.id}`;
  robot.order = {
    paymentStatus: 'Paid',
    needPay: false,
    latest: robot.order?.latest ? { ...robot.order.latest, status: 'Paid' } : null,
    current: { orderId: order.orderId, pricingCode: order.pricingCode, pricingDurationDays: order.durationDays, pricingPriceCny: order.priceCny, paidTime: now },
  };
  order.robotExpireTime = robot.expireTime;
}

/** A robot order that will not be paid any more: its robot's latest order says so. */
export function closeRobotOrder(data, order, status) {
  const robot = data.robots.find((r) => r.id === order.robotEntryId);
  if (robot?.order?.latest?.orderId === order.orderId) {
    robot.order = { ...robot.order, needPay: false, paymentStatus: status, latest: { ...robot.order.latest, status } };
  }
}

const emptyAssets = () => ({ uploadFiles: [], urlContents: [], youtubeContents: [], plainTextContents: [], prompt: null });

function assetsOf(data, robotServiceId) {
  if (!data.knowledge.has(robotServiceId)) data.knowledge.set(robotServiceId, emptyAssets());
  return data.knowledge.get(robotServiceId);
}

function scopeOf(store, session, request) {
  const data = ownData(store, session);
  bossOf(store, session, request?.serviceNumberId);
  const robot = data.robots.find((r) => r.robotId === request?.robotId && r.robotServiceId === request?.robotServiceId);
  if (!robot) throw new Refusal('機器人不存在', { code: 'ROBOT_NOT_FOUND', status: 404 });
  return { data, robot, assets: assetsOf(data, robot.robotServiceId) };
}

/** A submission: a task that completes after a few polls (content naming "reject" is rejected). */
function submit(data, rejected, apply) {
  const taskId = `task-${data.nextTask}`;
  data.nextTask += 1;
  data.tasks.set(taskId, { progress: 0, status: 'Processing', rejected, apply, polls: 0 });
  return { taskId, status: 'Processing' };
}

const rejects = (value) => /reject/i.test(String(value ?? ''));

export const robotHandlers = {
  ServiceNumberRobotItem(args, context) {
    const stored = storedRobotSettings(args, context);
    const id = args.request.serviceNumberId;
    const status = quotaData(context.store).aiStatus.get(id);
    if (!stored && !status) return null;
    const robot = quotaData(context.store).robots.find((r) => r.robotId && r.robotId === stored?.robotId);
    return { serviceNumberId: id, ...stored, aiServiceStatus: status ?? 'Unopened', robotName: robot?.name ?? null };
  },

  SetServiceNumberAiServiceStatus({ request }, { store, session }) {
    bossOf(store, session, request?.serviceNumberId);
    requirePrivilege(store, session, 'Manager');
    const data = quotaData(store);
    const status = request?.enabled === false ? 'Inactive' : 'Active';
    data.aiStatus.set(request.serviceNumberId, status);
    const stored = storedRobotSettings({ request }, { store, session });
    return { serviceNumberId: request.serviceNumberId, robotId: stored?.robotId ?? null, status, useRobotPriorityService: stored?.useRobotPriorityService ?? false };
  },

  MyRobotList(_args, { store, session }) {
    const data = ownData(store, session);
    const items = data.robots.filter((r) => !r.deleted).map(({ deleted: _deleted, ...robot }) => structuredClone(robot));
    return { count: items.length, refreshTime: Date.now(), trialUsed: data.trialUsed, items };
  },

  MyRobotActiveByRobotId({ request }, { store, session }) {
    const robot = ownData(store, session).robots.find((r) => r.robotId === request?.robotId && !r.deleted);
    if (!robot) throw new Refusal('機器人不存在', { code: 'ROBOT_NOT_FOUND', status: 404 });
    return { robotId: robot.robotId, expireTime: robot.expireTime, status: robot.status };
  },

  UpdateMyRobot({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const robot = ownData(store, session).robots.find((r) => r.id === request?.id && !r.deleted);
    const name = String(request?.name ?? '').trim();
    if (!robot) throw new Refusal('機器人不存在', { code: 'ROBOT_NOT_FOUND', status: 404 });
    if (!name) throw new Refusal('机器人名称不能为空', { code: 'NAME_REQUIRED' });
    robot.name = name;
    return true;
  },

  DeleteMyRobot({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const robot = ownData(store, session).robots.find((r) => r.id === request?.id && !r.deleted);
    if (!robot) throw new Refusal('機器人不存在', { code: 'ROBOT_NOT_FOUND', status: 404 });
    if (!robot.order?.needPay) throw new Refusal('仅待支付的机器人可以删除', { code: 'ROBOT_NOT_PENDING' });
    robot.deleted = true;
    return true;
  },

  CreateRobotOrder({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const data = ownData(store, session);
    if (request?.velnokTenantId !== data.velnokTenantId) throw new Refusal('點數平台租戶不符', { code: 'VELNOK_TENANT_MISMATCH' });
    const sale = saleOf(request?.pricingConfigId, request?.pricingItemId);
    if (!sale || sale.kind !== 'robot') throw new Refusal('方案不存在', { code: 'PACKAGE_NOT_FOUND', status: 404 });
    const name = String(request?.name ?? '').trim();
    if (!name) throw new Refusal('請先輸入機器人名稱再建立訂單', { code: 'NAME_REQUIRED' });
    if (sale.trial && (request.useTrial !== true || data.trialUsed)) throw new Refusal('體驗方案已使用', { code: 'TRIAL_USED' });
    const renewed = request.bizId ? data.robots.find((r) => r.robotId === request.bizId && !r.deleted) : null;
    if (request.bizId && !renewed) throw new Refusal('機器人不存在', { code: 'ROBOT_NOT_FOUND', status: 404 });
    const { points, payableCents } = sale.trial ? { points: 0, payableCents: 0 } : pricedOrder(data, request, sale.priceCents);
    const orderId = newOrderId(data, 'ord-robot');
    let robot = renewed;
    if (!robot) {
      const id = `bought-${data.nextOrder}`;
      robot = { id, robotId: `robot-${id}`, robotServiceId: `rs-${id}`, name, identityType: request.identityType ?? 'VirtualPersona', status: 'Pending', trial: sale.trial, expireTime: null, order: null, bindingServiceNumber: null };
      data.robots.push(robot);
    }
    const order = pendingOrder(data, {
      orderId,
      kind: 'robot',
      tenantId: session.tenantId,
      accountId: session.accountId,
      bizId: robot.robotId,
      robotEntryId: robot.id,
      name,
      trial: sale.trial,
      pricingConfigId: request.pricingConfigId,
      pricingCode: request.pricingCode ?? 'AI_LIMIT',
      pricingItemId: request.pricingItemId,
      durationDays: sale.days,
      priceCny: sale.priceCents / 100,
      deductDirvoPoints: points,
      deductLumoPoints: 0,
      payableCash: payableCents / 100,
    });
    data.orders.set(orderId, order);
    if (payableCents === 0) {
      if (sale.trial) data.trialUsed = true;
      applyPaid(store, order);
      activateRobot(data, order);
    } else {
      robot.order = {
        paymentStatus: 'Unpaid',
        needPay: true,
        latest: { orderId, status: 'Pending', pricingCode: order.pricingCode, payUrl: null, reserveTimeoutSeconds: order.reserveTimeoutSeconds, payStartTime: order.payStartTime, payExpireTime: order.payExpireTime },
        current: robot.order?.current ?? null,
      };
    }
    return robotOrderOf(order);
  },

  PayRobotOrder({ request }, { store, session, headers }) {
    requirePrivilege(store, session, 'Manager');
    const data = ownData(store, session);
    const order = data.orders.get(String(request?.orderId ?? ''));
    if (!order || order.kind !== 'robot') throw new Refusal('訂單不存在', { code: 'ORDER_NOT_FOUND', status: 404 });
    if (request.velnokTenantId !== data.velnokTenantId) throw new Refusal('點數平台租戶不符', { code: 'VELNOK_TENANT_MISMATCH' });
    if (order.status !== 'Pending' || order.payExpireTime <= Date.now()) throw new Refusal('訂單已無法支付', { code: 'ORDER_NOT_PAYABLE' });
    order.payUrl = `${originOf(headers)}/pay/${encodeURIComponent(order.orderId)}`;
    const robot = data.robots.find((r) => r.id === order.robotEntryId);
    if (robot?.order?.latest?.orderId === order.orderId) robot.order.latest.payUrl = order.payUrl;
    return robotOrderOf(order);
  },

  RobotOrderStatus({ request }, { store, session }) {
    const order = ownData(store, session).orders.get(String(request?.orderId ?? ''));
    if (!order || order.kind !== 'robot') throw new Refusal('訂單不存在', { code: 'ORDER_NOT_FOUND', status: 404 });
    return robotOrderOf(order);
  },

  RobotServiceAssets({ request }, { store, session }) {
    const { assets } = scopeOf(store, session, request);
    return {
      assets: [
        {
          updateAt: assets.updateAt ?? null,
          createAt: assets.createAt ?? null,
          uploadFiles: assets.uploadFiles.map(({ content: _content, ...file }) => file),
          urlContents: assets.urlContents,
          youtubeContents: assets.youtubeContents,
          plainTextContents: assets.plainTextContents,
        },
      ],
      totalBytes: 41_943_040,
    };
  },

  RobotServiceAttachmentProgress({ request }, { store, session }) {
    scopeOf(store, session, request);
    const task = quotaData(store).tasks.get(String(request?.taskId ?? ''));
    if (!task) throw new Refusal('任務不存在', { code: 'TASK_NOT_FOUND', status: 404 });
    if (task.status === 'Processing') {
      task.polls += 1;
      if (task.rejected && task.polls >= 2) task.status = 'Rejected';
      else {
        task.progress = Math.min(100, task.progress + TASK_STEP);
        if (task.progress >= 100) {
          task.status = 'Completed';
          task.apply();
        }
      }
    }
    return { tasks: [{ taskId: request.taskId, progress: task.progress, status: task.status, msg: task.status === 'Rejected' ? '內容未通過審核' : '' }] };
  },

  SetRobotServiceWebSite({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { data, assets } = scopeOf(store, session, request);
    const site = request?.webSites?.[0];
    if (!site || !/^https?:\/\//i.test(String(site.url ?? ''))) throw new Refusal('請輸入有效的網站連結', { code: 'INVALID_URL' });
    if (assets.urlContents.length > 0) throw new Refusal('僅允許一組網站連結', { code: 'SITE_LIMIT' });
    return submit(data, rejects(site.url), () => assets.urlContents.push({ websiteUrl: site.url, remark: site.remark ?? '' }));
  },

  SetRobotServiceYoutubeLink({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { data, assets } = scopeOf(store, session, request);
    const link = request?.youtubeContents?.[0];
    if (!link?.youtubeLink) throw new Refusal('請輸入有效的 YouTube 連結', { code: 'INVALID_URL' });
    if (assets.youtubeContents.length > 0) throw new Refusal('僅允許一組影片連結', { code: 'VIDEO_LIMIT' });
    return submit(data, rejects(link.youtubeLink), () => assets.youtubeContents.push({ youtubeLink: link.youtubeLink, remark: link.remark ?? '' }));
  },

  SetRobotServicePlainText({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { data, assets } = scopeOf(store, session, request);
    const content = String(request?.content ?? '');
    if (!content.trim()) throw new Refusal('請輸入文本內容', { code: 'TEXT_REQUIRED' });
    return submit(data, rejects(content), () => assets.plainTextContents.push({ plainText: content, remark: '' }));
  },

  UploadRobotServiceAttachment({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { data, assets } = scopeOf(store, session, request);
    const file = request?.file;
    if (!file?.filename) throw new Refusal('未收到檔案', { code: 'FILE_REQUIRED' });
    return submit(data, rejects(file.filename), () => {
      assets.updateAt = Date.now();
      assets.uploadFiles.push({ id: `file-${data.nextTask}`, fileId: `file-${data.nextTask}`, fileName: file.filename, size: file.size, accessPath: `robot/${file.filename}`, content: file.text });
    });
  },

  DeleteRobotServiceWebSite({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { assets } = scopeOf(store, session, request);
    assets.urlContents = assets.urlContents.filter((c) => !(request.webSite ?? []).includes(c.websiteUrl));
    return true;
  },

  DeleteRobotServiceYoutubeLink({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { assets } = scopeOf(store, session, request);
    assets.youtubeContents = assets.youtubeContents.filter((c) => !(request.youtubeLinks ?? []).includes(c.youtubeLink));
    return true;
  },

  DeleteRobotServicePlainText({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { assets } = scopeOf(store, session, request);
    assets.plainTextContents = assets.plainTextContents.filter((c) => c.plainText !== request.content);
    return true;
  },

  DeleteRobotServiceFile({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { assets } = scopeOf(store, session, request);
    assets.uploadFiles = assets.uploadFiles.filter((f) => !(request.fileNames ?? []).includes(f.fileName));
    return true;
  },

  /** Text files come back as Base64 content; others as an address on this platform. */
  DownloadRobotServiceAttachment({ request }, { store, session, headers }) {
    const data = ownData(store, session);
    const assets = data.knowledge.get(String(request?.robotServiceId ?? ''));
    const file = assets?.uploadFiles.find((f) => f.accessPath === request?.filePath);
    if (!file) throw new Refusal('下載地址不存在', { code: 'FILE_NOT_FOUND', status: 404 });
    if (/\.(txt|md)$/i.test(file.fileName)) {
      return { contentBase64: Buffer.from(file.content ?? '', 'utf8').toString('base64'), fileName: file.fileName };
    }
    return { accessUrl: `${originOf(headers)}/robot-files/${encodeURIComponent(request.robotServiceId)}/${encodeURIComponent(file.fileName)}` };
  },

  RobotServicePromptConfig({ request }, { store, session }) {
    const { assets } = scopeOf(store, session, request);
    return { promptConfig: assets.prompt };
  },

  SaveRobotServicePromptConfig({ request }, { store, session }) {
    requirePrivilege(store, session, 'Manager');
    const { assets } = scopeOf(store, session, request);
    assets.prompt = request.promptConfig ?? null;
    return true;
  },
};

/** GET /robot-files/<robotServiceId>/<name>: an uploaded knowledge file's bytes. */
export function robotFile(store, path) {
  const [, , serviceId, name] = path.split('/');
  const assets = quotaData(store).knowledge.get(decodeURIComponent(serviceId ?? ''));
  return assets?.uploadFiles.find((f) => f.fileName === decodeURIComponent(name ?? '')) ?? null;
}
