// Integration apps: a catalogue with an app in every installation status and event names in
// mixed case, kept per tenant. Only the tenant's owner reads or changes them. A subscription
// stays Pending until /__control/integration-apps settles it.
import { avatarImageOf } from '../avatarImages.mjs';
import { Refusal } from '../refusal.mjs';

const byStore = new WeakMap();
const SEED_TIME = 1767225600000;

/** A 1×1 PNG served for the seeded icon files. */
const ICON_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
export const INTEGRATION_ICON_FILES = new Set(['file-icon-crm']);

const CATALOGUE = [
  // [appId, appName, provider, installation status or null, supported events]
  ['crm-sync', 'CRM Sync', 'Acme Cloud', null, ['Contact.Created', 'ServiceNumber.MemberAdded', 'session.message.created']],
  ['helpdesk-bridge', 'Helpdesk Bridge', 'Tivra Labs', 'Active', ['Session.Message.Created', 'Visitor.Joined']],
  ['order-notifier', 'Order Notifier', 'Shoply', 'Pending', ['Notice.Sent', 'user']],
  ['survey-bot', 'Survey Bot', 'Pollster', 'Suspended', ['Group.MemberAdded', 'Custom-Event x']],
  ['legacy-archive', 'Legacy Archive', 'Archivist', 'Disabled', ['AddressBook.Updated']],
  ['ticket-import', 'Ticket Import', 'Tivra Labs', 'Installing', ['Tenant.Updated']],
  ['lead-capture', 'Lead Capture', 'Acme Cloud', 'Failed', ['contact.*']],
  ['chat-export', 'Chat Export', 'Archivist', 'Expired', ['session.Closed']],
  ['billing-hook', 'Billing Hook', 'Shoply', 'Uninstalling', ['Tenant.PlanChanged']],
];

function seed(tenantId) {
  const apps = new Map();
  CATALOGUE.forEach(([appId, appName, provider, status, supportedEvents], index) => {
    const app = {
      id: `ia-${index + 1}`,
      appId,
      appName,
      provider,
      category: index % 2 ? 'Support' : 'Sales',
      shortDescription: `${appName} for the team`,
      description: `${appName} connects ${provider} with the team's conversations.`,
      version: index + 1,
      iconFileId: appId === 'crm-sync' ? 'file-icon-crm' : '',
      iconUrl: '',
      channel: 'Webhook',
      status: 'Published',
      supportedEvents,
      installUrl: '',
      installAckMode: 'Callback',
      installation: null,
    };
    if (status) {
      app.installation = installationRecord(tenantId, app, status, {
        webhookUrl: `https://hooks.lumo.test/${appId}`,
        subscribedEvents: supportedEvents.slice(0, 1),
      });
    }
    apps.set(appId, app);
  });
  return apps;
}

let sequence = 0;
function installationRecord(tenantId, app, status, fields = {}) {
  sequence += 1;
  return {
    installationId: `inst-${app.appId}-${sequence}`,
    integrationId: `int-${app.appId}-${sequence}`,
    tenantId,
    externalTenantId: `ext-${tenantId}`,
    webhookUrl: '',
    subscribedEvents: [],
    installAckMode: app.installAckMode,
    installRequestedAt: SEED_TIME,
    installCompletedAt: status === 'Active' ? SEED_TIME : null,
    lastCallbackAt: null,
    status,
    createTime: SEED_TIME,
    updateTime: SEED_TIME,
    ...fields,
  };
}

function data(store) {
  if (!byStore.has(store)) byStore.set(store, new Map());
  return byStore.get(store);
}

function appsOf(store, tenantId) {
  const tenants = data(store);
  if (!tenants.has(tenantId)) tenants.set(tenantId, seed(tenantId));
  return tenants.get(tenantId);
}

const notOwner = () => new Refusal('只有團隊擁有者可以管理集成應用', { code: 'NO_PERMISSION', status: 403 });

function requireOwner(store, session, tenantId) {
  const tenant = store.tenants.find((item) => item.id === tenantId);
  if (!tenant) throw new Refusal('找不到團隊', { code: 'NOT_FOUND', status: 404 });
  if (tenant.accountId !== session.accountId) throw notOwner();
}

/** The app whose installation has this id, across tenants. */
function findInstallation(store, integrationId) {
  for (const [tenantId, apps] of data(store)) {
    for (const app of apps.values()) {
      if (app.installation?.integrationId === integrationId) return { tenantId, app };
    }
  }
  throw new Refusal('找不到集成應用安裝', { code: 'NOT_FOUND', status: 404 });
}

function owned(store, session, integrationId) {
  const found = findInstallation(store, String(integrationId ?? ''));
  requireOwner(store, session, found.tenantId);
  return found.app;
}

const changeOf = (installation) => ({
  installationId: installation.installationId,
  integrationId: installation.integrationId,
  webhookUrl: installation.webhookUrl,
  subscribedEvents: installation.subscribedEvents,
  status: installation.status,
  updateTime: installation.updateTime,
});

function setStatus(app, from, to) {
  if (!from.includes(app.installation.status)) {
    throw new Refusal(`目前狀態 ${app.installation.status} 無法變更`, { code: 'CONFLICT', status: 409 });
  }
  app.installation.status = to;
  app.installation.updateTime = Date.now();
  return changeOf(app.installation);
}

const isHttpUrl = (text) => {
  try {
    return ['http:', 'https:'].includes(new URL(text).protocol);
  } catch {
    return false;
  }
};

export const integrationAppHandlers = {
  TenantIntegrationApps({ tenantId }, { store, session }) {
    requireOwner(store, session, tenantId);
    return { items: [...appsOf(store, tenantId).values()].map((app) => structuredClone(app)) };
  },
  InstallTenantIntegrationApp({ input }, { store, session }) {
    const { appId, tenantId } = input ?? {};
    requireOwner(store, session, tenantId);
    const app = appsOf(store, tenantId).get(appId);
    if (!app) throw new Refusal('找不到集成應用', { code: 'NOT_FOUND', status: 404 });
    if (app.installation) throw new Refusal('已訂閱此集成應用', { code: 'CONFLICT', status: 409 });
    app.installation = installationRecord(tenantId, app, 'Pending', { installRequestedAt: Date.now() });
    return structuredClone(app.installation);
  },
  UpdateTenantIntegrationApp({ input }, { store, session }) {
    const app = owned(store, session, input?.integrationId);
    const webhookUrl = String(input.webhookUrl ?? '').trim();
    if (!isHttpUrl(webhookUrl)) throw new Refusal('Webhook 地址格式不正確', { code: 'INVALID', status: 400 });
    const events = (input.subscribedEvents ?? []).filter((event) => typeof event === 'string' && event.trim());
    if (events.length === 0) throw new Refusal('至少選擇一個事件', { code: 'INVALID', status: 400 });
    Object.assign(app.installation, { webhookUrl, subscribedEvents: events, updateTime: Date.now() });
    return structuredClone(app.installation);
  },
  RotateTenantIntegrationSecret({ integrationId }, { store, session }) {
    const app = owned(store, session, integrationId);
    app.installation.secretVersion = (app.installation.secretVersion ?? 0) + 1;
    app.installation.updateTime = Date.now();
    const { installationId, status, updateTime } = app.installation;
    return { installationId, integrationId: app.installation.integrationId, status, updateTime };
  },
  SuspendTenantIntegration({ integrationId }, { store, session }) {
    return setStatus(owned(store, session, integrationId), ['Active'], 'Suspended');
  },
  ResumeTenantIntegration({ integrationId }, { store, session }) {
    return setStatus(owned(store, session, integrationId), ['Suspended'], 'Active');
  },
  UninstallTenantIntegration({ integrationId }, { store, session }) {
    const app = owned(store, session, integrationId);
    app.installation = null;
    return true;
  },
  /** Icon images of the catalogue's apps, and the avatars the control paths set. */
  GetAvatarBase64({ request }, { store }) {
    const avatar = avatarImageOf(store, request?.avatarId);
    if (avatar) return avatar;
    if (!INTEGRATION_ICON_FILES.has(request?.avatarId)) {
      throw new Refusal('找不到頭像', { code: 'NOT_FOUND', status: 404 });
    }
    return `data:image/png;base64,${ICON_PNG}`;
  },
};

/** `/__control/integration-apps` POST { integrationId, status }: settles an installation. */
export function handleIntegrationAppsControl(path, method, input, state) {
  if (path !== '/__control/integration-apps' || method !== 'POST') return null;
  try {
    const { app } = findInstallation(state.store, String(input.integrationId ?? ''));
    app.installation.status = String(input.status ?? 'Active');
    app.installation.updateTime = Date.now();
    if (app.installation.status === 'Active') app.installation.installCompletedAt = Date.now();
    return { status: 200, body: structuredClone(app.installation) };
  } catch (error) {
    return { status: 404, body: { message: error.message } };
  }
}
