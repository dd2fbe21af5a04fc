// The social channels of a tenant's service numbers: LINE Login on the official one; LINE OA,
// Facebook and Instagram on the boss one. Binds keep state; LINE OA needs LINE Login first. The
// Meta authorisation runs as a session the test settles through /__control/meta.
import { randomBytes } from 'node:crypto';
import { Refusal } from '../refusal.mjs';
import { requireManager } from './admin.mjs';

const byStore = new WeakMap();

function seededChannels(tenantId) {
  return {
    line: {
      channel: 'Line',
      status: 'Enable',
      providerId: 'provider-demo',
      channelId: `line-${tenantId}`,
      channelSecret: `line-secret-${tenantId}`,
      botBasicId: '@lumo-demo',
      tenantId,
      allowLineGroupSend: true,
      messageTotalCount: 500,
      messageRemainCount: 420,
      messageUsedCount: 80,
    },
    lineLogin: {
      channel: 'LineLogin',
      status: 'Enable',
      providerId: 'provider-demo',
      channelId: `line-login-${tenantId}`,
      channelSecret: `line-login-secret-${tenantId}`,
      liffId: `liff-${tenantId}`,
      tenantId,
    },
    facebook: null,
    instagram: null,
  };
}

/** Per store: channel states by tenant id, and the Meta sessions by state. */
function channelData(store) {
  if (!byStore.has(store)) byStore.set(store, { tenants: new Map(), meta: new Map(), lastMeta: null });
  return byStore.get(store);
}

export function channelsOf(store, tenantId) {
  const data = channelData(store);
  if (!data.tenants.has(tenantId)) data.tenants.set(tenantId, seededChannels(tenantId));
  return data.tenants.get(tenantId);
}

/** The caller's tenant, after checking the caller manages its boss service number. */
function managedTenant(store, session) {
  const tenant = store.tenantById(session.tenantId);
  requireManager(store, session, tenant?.bossServiceNumber?.id);
  return tenant;
}

function requireBoss(tenant, serviceNumberId) {
  if (serviceNumberId !== tenant.bossServiceNumber.id) {
    throw new Refusal('服務號不存在', { code: 'SERVICE_NUMBER_NOT_FOUND', status: 404 });
  }
}

function lineForm(request) {
  const form = {
    providerId: String(request?.providerId ?? '').trim(),
    channelId: String(request?.channelId ?? '').trim(),
    channelSecret: String(request?.channelSecret ?? '').trim(),
  };
  if (!form.providerId || !form.channelId || !form.channelSecret) {
    throw new Refusal('請填寫 Provider ID、Channel ID 與 Channel Secret', { code: 'INVALID_CHANNEL' });
  }
  return form;
}

const META_STATUSES = new Map([
  ['complete', 'Completed'],
  ['fail', 'Failed'],
  ['expire', 'Expired'],
]);

/** Settles a Meta session (the latest when no state is named); an error text when it cannot. */
export function settleMetaSession(store, { state, outcome, accounts, errorMessage } = {}) {
  const data = channelData(store);
  const session = data.meta.get(state ?? data.lastMeta);
  if (!session) return 'no such Meta session';
  const status = META_STATUSES.get(outcome);
  if (!status) return 'outcome must be complete, fail or expire';
  session.status = status;
  if (status === 'Completed') {
    session.accounts = Array.isArray(accounts)
      ? accounts
      : [
          {
            id: `${session.channel}-page-1`,
            name: session.channel === 'instagram' ? 'lumo.demo.ig' : 'Lumo 示範粉專',
            accessToken: `meta-token-${session.state}`,
            pictureUrl: '',
            groupCode: session.channel === 'instagram' ? 'ig-group-1' : '',
            groupName: session.channel === 'instagram' ? 'Lumo 示範群組' : '',
          },
        ];
  }
  if (status === 'Failed') session.errorMessage = errorMessage ?? '使用者拒絕授權';
  return null;
}

/** Every tenant's channels back to the seeds; Meta sessions are forgotten. */
export function resetChannels(store) {
  byStore.delete(store);
}

/** The Meta session of a state, for the authorisation page. */
export const metaSessionByState = (store, state) => channelData(store).meta.get(state) ?? null;

const pageRecord = (channel, request) => ({
  channel,
  status: 'Enable',
  code: String(request.code),
  pageId: String(request.code),
  pageName: request.name ?? '',
  name: request.name ?? '',
  pictureUrl: request.pictureUrl ?? '',
  serviceNumberId: request.serviceNumberId,
});

export const channelHandlers = {
  PersonalTenantChannelList({ request }, { store, session }) {
    const tenantId = request?.tenantId;
    if (!store.isMember(session.accountId, tenantId)) throw new Refusal('無此團隊', { code: 'TENANT_NOT_FOUND' });
    return structuredClone(channelsOf(store, tenantId));
  },

  BindLineLoginChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    if (request?.serviceNumberId !== tenant.officialServiceNumberId) {
      throw new Refusal('LINE Login 需綁定於官方服務號', { code: 'SERVICE_NUMBER_NOT_FOUND', status: 404 });
    }
    channelsOf(store, tenant.id).lineLogin = {
      channel: 'LineLogin',
      status: 'Enable',
      ...lineForm(request),
      liffId: `liff-${tenant.id}`,
      serviceNumberId: request.serviceNumberId,
      tenantId: tenant.id,
    };
    return true;
  },

  UnbindLineLoginChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    if (request?.serviceNumberId !== tenant.officialServiceNumberId) {
      throw new Refusal('服務號不存在', { code: 'SERVICE_NUMBER_NOT_FOUND', status: 404 });
    }
    const channels = channelsOf(store, tenant.id);
    if (channels.line) throw new Refusal('請先解除 LINE OA 綁定', { code: 'LINE_OA_BOUND' });
    channels.lineLogin = null;
    return true;
  },

  BindLineChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    const channels = channelsOf(store, tenant.id);
    if (!channels.lineLogin) throw new Refusal('請先綁定 LINE Login', { code: 'LINE_LOGIN_REQUIRED' });
    channels.line = {
      channel: 'Line',
      status: 'Enable',
      ...lineForm(request),
      botBasicId: '@lumo-bound',
      serviceNumberId: request.serviceNumberId,
      tenantId: tenant.id,
      allowLineGroupSend: false,
      messageTotalCount: 500,
      messageRemainCount: 500,
      messageUsedCount: 0,
    };
    return true;
  },

  UnbindLineChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    channelsOf(store, tenant.id).line = null;
    return true;
  },

  SetLineGroupSendConfig({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    const { line } = channelsOf(store, tenant.id);
    if (!line) throw new Refusal('尚未綁定 LINE OA', { code: 'LINE_OA_REQUIRED' });
    line.allowLineGroupSend = request.allowLineGroupSend === true;
    return true;
  },

  BindFacebookChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    if (!request.code || !request.accessToken) throw new Refusal('缺少粉絲專頁授權資料', { code: 'INVALID_CHANNEL' });
    channelsOf(store, tenant.id).facebook = pageRecord('Facebook', request);
    return true;
  },

  UnbindFacebookChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    channelsOf(store, tenant.id).facebook = null;
    return true;
  },

  BindInstagramChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    if (!request.code || !request.accessToken) throw new Refusal('缺少 Instagram 授權資料', { code: 'INVALID_CHANNEL' });
    channelsOf(store, tenant.id).instagram = {
      ...pageRecord('Instagram', request),
      groupCode: request.groupCode ?? '',
      groupName: request.groupName ?? '',
    };
    return true;
  },

  UnbindInstagramChannel({ request }, { store, session }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    channelsOf(store, tenant.id).instagram = null;
    return true;
  },

  CreateMetaOAuthSession({ request }, { store, session, headers }) {
    const tenant = managedTenant(store, session);
    requireBoss(tenant, request?.serviceNumberId);
    const channel = request?.channel;
    if (channel !== 'facebook' && channel !== 'instagram') {
      throw new Refusal('不支援的 Meta 渠道', { code: 'INVALID_CHANNEL' });
    }
    const state = randomBytes(12).toString('hex');
    const origin = `http://${headers?.host ?? '127.0.0.1'}`;
    const meta = {
      state,
      channel,
      serviceNumberId: request.serviceNumberId,
      status: 'Pending',
      redirectUri: `${origin}/meta/callback`,
      authorizeUrl: `${origin}/meta/authorize?state=${state}`,
      accounts: [],
      error: null,
      errorMessage: null,
    };
    const data = channelData(store);
    data.meta.set(state, meta);
    data.lastMeta = state;
    return structuredClone(meta);
  },

  PollMetaOAuthSession({ request }, { store }) {
    const meta = channelData(store).meta.get(request?.state);
    if (!meta) throw new Refusal('Meta 授權會話不存在', { code: 'META_SESSION_NOT_FOUND', status: 404 });
    return structuredClone(meta);
  },
};
