// The administration tabs' content: the boss service number's web chat settings (with its stored
// icon), the preset web chat themes, entry reasons of every type and status, and broadcasts with
// their uploaded attachments. Writes are the Owner's or a Manager's, as the server enforces.
import { Refusal } from '../refusal.mjs';
import { requireManager } from './admin.mjs';

const DAY = 86_400_000;

export const WEBCHAT_THEMES = [
  {
    id: 'theme-ocean',
    name: '海洋藍',
    configJson: JSON.stringify({
      primaryColor: '#0e7490',
      backgroundColor: '#ecfeff',
      headerBg: '#0e7490',
      headerTextColor: '#ffffff',
      footerBg: '#cffafe',
      customerBubbleBg: '#ffffff',
      customerBubbleText: '#164e63',
      agentBubbleBg: '#0891b2',
      agentBubbleText: '#ffffff',
      bubbleRadius: '10',
      windowRadius: '14',
      boxShadow: { medium: '0 8px 24px rgba(0,0,0,0.06)' },
      fontSize: { base: '14px' },
    }),
  },
  {
    id: 'theme-sunset',
    name: '夕陽橙',
    configJson: JSON.stringify({
      primaryColor: '#ea580c',
      backgroundColor: '#fff7ed',
      headerBg: '#c2410c',
      headerTextColor: '#ffffff',
      footerBg: '#ffedd5',
      customerBubbleBg: '#ffffff',
      customerBubbleText: '#431407',
      agentBubbleBg: '#ea580c',
      agentBubbleText: '#ffffff',
      bubbleRadius: '16',
      windowRadius: '20',
      boxShadow: { medium: 'none' },
      fontSize: { base: '13px' },
    }),
  },
];

const TYPES = ['SCAN_QR_CODE', 'PRODUCT_CONSULT', 'promotion_consult', 'SIGNATURE', 'CUSTOMER_SUPPORT', 'PRICING_CONSULT', 'CUSTOM'];
const STATUSES = ['Enable', 'Disable', 'Expiring', 'Expired'];

function seedReasons(serviceNumberId, tenantId, now) {
  const names = ['門市掃碼', '商品頁諮詢', '週年慶活動', '信件簽名檔', '官網客服', '方案報價', '合作夥伴'];
  const reasons = TYPES.map((sourceType, index) => {
    const status = STATUSES[index % STATUSES.length];
    const validityPeriod =
      status === 'Expired' ? 1_700_000_000 : status === 'Expiring' ? now + 2 * DAY : index % 2 ? null : now + 90 * DAY;
    const inboundCount = [120, 48, 0, 9, 1530, 64, 3][index];
    return {
      id: `reason-${index + 1}`,
      tenantId,
      serviceNumberId,
      labelIds: index === 0 ? ['label-important', 'label-prospect'] : [],
      sourceName: names[index],
      sourceType,
      description: `${names[index]}的進線`,
      businessId: index % 3 === 0 ? `BIZ-${100 + index}` : null,
      validityPeriod,
      status,
      inboundCount,
      inboundTransferCount: Math.floor(inboundCount / 3),
      createTime: now - (30 - index) * DAY,
      updateTime: now - index * DAY,
    };
  });
  reasons.push({ ...reasons[0], id: 'reason-8', sourceName: '掃碼舊稱', sourceType: '掃碼進線', status: 'Enable', validityPeriod: null });
  return reasons;
}

const textContent = (text) => JSON.stringify({ text });

function seedBroadcasts(serviceNumberId, origin, now) {
  const image = `${origin}/uploaded/seed-banner.png`;
  const template = (actions) =>
    JSON.stringify({ type: 'Carousel', title: '週年慶', subTitle: '全館八折', text: '', fileId: 'seed-banner', imageUrl: image, actions });
  const base = { serviceNumberId, remark: '', labelIds: ['label-important'], matchLogic: 'OR', channel: null, createTime: now - 5 * DAY };
  return [
    // what was sent: the delivery figures of a finished broadcast
    { ...base, id: 'broadcast-done', name: '十一月電子報', status: 'Done', broadcastTime: now - 3 * DAY, updateTime: now - 3 * DAY, targetCustomerCount: 1250, successCount: 1234, failedCount: 16, successRate: 0.9872, content: [{ index: 1, type: 'Text', content: textContent('十一月新品上市') }] },
    {
      ...base,
      id: 'broadcast-scheduled',
      name: '週年慶預告',
      status: 'Will',
      channel: 'Line',
      labelIds: ['label-important', 'label-prospect'],
      matchLogic: 'AND',
      broadcastTime: now + 7 * DAY,
      updateTime: now - DAY,
      content: [
        { index: 1, type: 'Text', content: textContent('週年慶即將開始') },
        {
          index: 2,
          type: 'Template',
          content: template([
            { type: 'Url', label: '活動頁', url: 'https://example.com/sale' },
            { type: 'Postback', label: '我要諮詢', displayText: '我要諮詢', data: JSON.stringify({ event: 'InboundReason', sourceId: 'reason-3' }) },
          ]),
        },
      ],
    },
    { ...base, id: 'broadcast-doing', name: '會員通知', status: 'Doing', broadcastTime: 0, updateTime: now - 60_000, content: [{ index: 1, type: 'Text', content: textContent('會員權益更新') }] },
    { ...base, id: 'broadcast-failed', name: '失敗的群發', status: 'Fail', broadcastTime: now - DAY, updateTime: now - DAY, targetCustomerCount: 40, successCount: 0, failedCount: 40, content: [{ index: 1, type: 'Text', content: textContent('測試') }] },
    {
      ...base,
      id: 'broadcast-legacy',
      name: '舊版模板',
      status: 'Pending',
      broadcastTime: now + 2 * DAY,
      updateTime: now - 2 * DAY,
      content: [
        {
          index: 1,
          type: 'Template',
          content: template([
            { actionType: 'link', text: '官網', link: 'https://example.com' },
            { actionType: 'leadReason', text: '預約', leadReasonId: 'reason-1', leadReasonName: '門市掃碼' },
          ]),
        },
      ],
    },
  ];
}

const contentByStore = new WeakMap();

function contentData(store, origin) {
  if (!contentByStore.has(store)) {
    const boss = store.tenant.bossServiceNumber;
    const now = Date.now();
    contentByStore.set(store, {
      origin,
      webchats: new Map(),
      reasons: seedReasons(boss.id, store.tenant.id, now),
      broadcasts: seedBroadcasts(boss.id, origin, now),
      uploads: new Map([['seed-banner.png', { name: 'seed-banner.png', type: 'image/png', bytes: Buffer.alloc(0) }]]),
      next: 1,
    });
  }
  return contentByStore.get(store);
}

const originOf = (headers) => `http://${headers?.host ?? '127.0.0.1:4180'}`;
const dataOf = (context) => contentData(context.store, originOf(context.headers));
const webchatUrlOf = (context) => `${originOf(context.headers)}/webchat/index.html`;
const bossId = (store, session) => store.tenantById(session.tenantId)?.bossServiceNumber?.id ?? '';

/**
 * A write's service number: the given one, else the caller's boss service number. A caller below
 * Manager is refused as a permission matter (code NO_PERMISSION), which the client shows as it is,
 * not as a lost session.
 */
function managedServiceNumber(store, session, serviceNumberId) {
  const id = serviceNumberId || bossId(store, session);
  requireManager(store, session, id);
  return id;
}

const textField = (value) => (typeof value === 'string' ? value : '');

function reasonById(data, id) {
  const reason = data.reasons.find((item) => item.id === id);
  if (!reason) throw new Refusal('進線原因不存在', { code: 'NOT_FOUND', status: 404 });
  return reason;
}

function storeUpload(data, upload) {
  const name = `${data.next++}-${String(upload.filename || 'file').replace(/[^\w.\-]/g, '_')}`;
  data.uploads.set(name, { name: upload.filename, type: upload.mimeType, bytes: upload.bytes ?? Buffer.alloc(0) });
  return name;
}

function checkBroadcast(request) {
  if (!textField(request?.name).trim()) throw new Refusal('請填寫群發名稱', { code: 'NAME_REQUIRED' });
  if (!Array.isArray(request.labelIds) || request.labelIds.length === 0) throw new Refusal('請至少選擇一個標籤', { code: 'LABEL_REQUIRED' });
  if (!Array.isArray(request.content) || request.content.length === 0) throw new Refusal('請完成所有消息內容', { code: 'CONTENT_REQUIRED' });
}

function broadcastRecord(request, previous, now) {
  return {
    ...previous,
    serviceNumberId: request.serviceNumberId,
    name: request.name,
    remark: request.remark ?? '',
    labelIds: request.labelIds,
    matchLogic: request.matchLogic,
    channel: request.channel ?? null,
    content: request.content.map((item) => ({ index: item.index, type: item.type, content: item.content })),
    broadcastTime: request.broadcastTime ?? 0,
    status: request.broadcastTime ? 'Will' : 'Doing',
    createTime: previous?.createTime ?? now,
    updateTime: now,
  };
}

export const adminContentHandlers = {
  ServiceNumberWebchatItem({ request }, context) {
    const { store, session } = context;
    const id = request?.serviceNumberId;
    if (!id || id !== bossId(store, session)) throw new Refusal('服務號不存在', { code: 'SERVICE_NUMBER_NOT_FOUND', status: 404 });
    const stored = dataOf(context).webchats.get(id);
    return {
      tenantId: session.tenantId,
      serviceNumberId: id,
      sourceThemeId: stored?.sourceThemeId ?? null,
      sourceThemeName: stored?.sourceThemeName ?? null,
      themeConfigJson: stored?.themeConfigJson ?? '',
      floatWindowJson: stored?.floatWindowJson ?? '',
      monitorRulesJson: stored?.monitorRulesJson ?? '',
      featureConfigJson: stored?.featureConfigJson ?? '',
      webchatUrl: webchatUrlOf(context),
    };
  },

  /** A new icon file is stored and served; its address goes into the float window's headerImage. */
  SaveServiceNumberWebchat({ request }, context) {
    const { store, session } = context;
    const id = managedServiceNumber(store, session, request?.serviceNumberId);
    const data = dataOf(context);
    let floatWindowJson = textField(request.floatWindowJson);
    if (request.headerImage && request.headerImage.size) {
      if (!String(request.headerImage.mimeType).startsWith('image/')) throw new Refusal('圖示必須是圖片', { code: 'INVALID_FILE' });
      const url = `${originOf(context.headers)}/uploaded/${storeUpload(data, request.headerImage)}`;
      let floatWindow = {};
      try {
        floatWindow = JSON.parse(floatWindowJson || '{}');
      } catch {
        throw new Refusal('floatWindowJson 不是 JSON', { code: 'INVALID_JSON' });
      }
      floatWindowJson = JSON.stringify({ ...floatWindow, headerImage: { url }, avatarUrl: url });
    }
    const theme = WEBCHAT_THEMES.find((item) => item.id === request.sourceThemeId);
    data.webchats.set(id, {
      sourceThemeId: request.sourceThemeId ?? null,
      sourceThemeName: theme?.name ?? null,
      themeConfigJson: textField(request.themeConfigJson),
      floatWindowJson,
      monitorRulesJson: textField(request.monitorRulesJson),
      featureConfigJson: textField(request.featureConfigJson),
    });
    return true;
  },

  InboundReasonList({ request }, context) {
    const data = dataOf(context);
    const key = textField(request?.key).trim().toLowerCase();
    const items = data.reasons.filter(
      (reason) =>
        (!key || reason.sourceName.toLowerCase().includes(key) || textField(reason.description).toLowerCase().includes(key)) &&
        (!request?.sourceType || reason.sourceType === request.sourceType) &&
        (!request?.serviceNumberId || reason.serviceNumberId === request.serviceNumberId),
    );
    const pageIndex = Math.max(0, request?.pageIndex ?? 0);
    const pageSize = Math.max(1, request?.pageSize ?? 20);
    const page = items.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize);
    return {
      items: structuredClone(page),
      totalCount: items.length,
      count: page.length,
      hasNextPage: (pageIndex + 1) * pageSize < items.length,
      pageIndex,
      refreshTime: Date.now(),
      webchatUrl: webchatUrlOf(context),
    };
  },

  SaveInboundReason({ request }, context) {
    const { store, session } = context;
    const serviceNumberId = managedServiceNumber(store, session, request?.serviceNumberId);
    const name = textField(request?.sourceName).trim();
    if (!name) throw new Refusal('請輸入來源名稱', { code: 'NAME_REQUIRED' });
    if (name.length > 50) throw new Refusal('來源名稱不能超過 50 個字元', { code: 'NAME_TOO_LONG' });
    if (!textField(request.sourceType)) throw new Refusal('請選擇來源類型', { code: 'TYPE_REQUIRED' });
    const data = dataOf(context);
    const now = Date.now();
    const previous = request.id ? reasonById(data, request.id) : null;
    const saved = {
      inboundCount: 0,
      inboundTransferCount: 0,
      createTime: now,
      ...previous,
      id: previous?.id ?? `reason-new-${data.next++}`,
      tenantId: session.tenantId,
      serviceNumberId,
      sourceName: name,
      sourceType: request.sourceType,
      description: request.description ?? null,
      businessId: request.businessId ?? null,
      labelIds: request.labelIds ?? [],
      validityPeriod: request.validityPeriod ?? null,
      status: request.status === false ? 'Disable' : 'Enable',
      updateTime: now,
    };
    if (previous) Object.assign(previous, saved);
    else data.reasons.unshift(saved);
    return structuredClone(saved);
  },

  EnableInboundReason({ enableInboundReasonId }, context) {
    managedServiceNumber(context.store, context.session);
    reasonById(dataOf(context), enableInboundReasonId).status = 'Enable';
    return true;
  },

  DisableInboundReason({ disableInboundReasonId }, context) {
    managedServiceNumber(context.store, context.session);
    reasonById(dataOf(context), disableInboundReasonId).status = 'Disable';
    return true;
  },

  DeleteInboundReason({ deleteInboundReasonId }, context) {
    managedServiceNumber(context.store, context.session);
    const data = dataOf(context);
    reasonById(data, deleteInboundReasonId);
    data.reasons = data.reasons.filter((reason) => reason.id !== deleteInboundReasonId);
    return true;
  },

  BroadcastList({ request }, context) {
    const data = dataOf(context);
    const serviceNumberId = request?.serviceNumberId || bossId(context.store, context.session);
    const items = data.broadcasts
      .filter((item) => item.serviceNumberId === serviceNumberId)
      .sort((a, b) => b.updateTime - a.updateTime);
    const pageIndex = Math.max(0, request?.pageIndex ?? 0);
    const pageSize = Math.max(1, request?.pageSize ?? 20);
    const page = items.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize);
    return { items: structuredClone(page), totalCount: items.length, count: page.length, hasNextPage: (pageIndex + 1) * pageSize < items.length, pageIndex, refreshTime: Date.now() };
  },

  BroadcastItem({ request }, context) {
    const found = dataOf(context).broadcasts.find((item) => item.id === request?.id);
    if (!found) throw new Refusal('群發不存在', { code: 'NOT_FOUND', status: 404 });
    return structuredClone(found);
  },

  CreateBroadcast({ request }, context) {
    const serviceNumberId = managedServiceNumber(context.store, context.session, request?.serviceNumberId);
    checkBroadcast(request);
    const data = dataOf(context);
    const record = { id: `broadcast-${data.next++}`, ...broadcastRecord({ ...request, serviceNumberId }, null, Date.now()) };
    data.broadcasts.unshift(record);
    return structuredClone(record);
  },

  UpdateBroadcast({ request }, context) {
    const serviceNumberId = managedServiceNumber(context.store, context.session, request?.serviceNumberId);
    checkBroadcast(request);
    const data = dataOf(context);
    const index = data.broadcasts.findIndex((item) => item.id === request.id);
    if (index < 0) throw new Refusal('群發不存在', { code: 'NOT_FOUND', status: 404 });
    data.broadcasts[index] = broadcastRecord({ ...request, serviceNumberId }, data.broadcasts[index], Date.now());
    return true;
  },

  DeleteBroadcast({ request }, context) {
    managedServiceNumber(context.store, context.session);
    const data = dataOf(context);
    const before = data.broadcasts.length;
    data.broadcasts = data.broadcasts.filter((item) => item.id !== request?.id);
    return data.broadcasts.length < before;
  },

  UploadBroadcastAttachment({ request }, context) {
    managedServiceNumber(context.store, context.session);
    const file = request?.file;
    if (!file || !file.size) throw new Refusal('未收到檔案', { code: 'FILE_REQUIRED' });
    const messageType = request.messageType === 'Image' ? 'Image' : 'File';
    const data = dataOf(context);
    const stored = storeUpload(data, file);
    return {
      type: messageType,
      fileId: `upload-${stored}`,
      fileKey: stored,
      bucketName: 'broadcast',
      size: file.size,
      name: file.filename,
      url: `${originOf(context.headers)}/uploaded/${stored}`,
    };
  },
};

/** GET /uploaded/<name> (and /uploaded/thumb-<name>): stored web chat icons and broadcast files. */
export function uploadedFileOf(store, path) {
  const data = contentByStore.get(store);
  const name = decodeURIComponent(path.slice('/uploaded/'.length).split('?')[0]).replace(/^thumb-/, '');
  return data?.uploads.get(name) ?? null;
}

/** The REST theme list and one theme, as the platform's theme service answers them. */
export function themeAnswer(path) {
  if (path === '/base/theme/v1/list') return { items: WEBCHAT_THEMES.map(({ id, name }) => ({ id, name })) };
  const id = decodeURIComponent(path.slice('/base/theme/v1/item/'.length));
  return WEBCHAT_THEMES.find((theme) => theme.id === id) ?? null;
}
