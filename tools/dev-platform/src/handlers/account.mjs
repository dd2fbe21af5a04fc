// Account, tenant and application operations of the demo tenants.
import { aicardEnabled } from './aicard.mjs';
import { issuedInvitation, joinByInvitation } from './invitations.mjs';
import { Refusal } from '../refusal.mjs';
import { tenantUnread } from '../unreadCounts.mjs';

const account = (store, session) => store.accountById(session.accountId);

/** The tenant a request is for: its x-tenant-id header, else the session's. */
function requestTenant(store, session, headers) {
  const named = String(headers?.['x-tenant-id'] ?? '').trim() || session.tenantId;
  if (!store.isMember(session.accountId, named)) throw new Refusal('無此團隊', { code: 'TENANT_NOT_FOUND' });
  return named;
}

const emailOf = (me) => ({
  accountId: me.accountId,
  email: me.email || null,
  countryCode: me.countryCode,
  mobile: me.mobile,
});

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const accountHandlers = {
  AccountMe(_args, { store, session }) {
    return emailOf(account(store, session));
  },

  TenantRelations(_args, { store, session }) {
    const me = account(store, session);
    return store.tenantsOf(me).map((tenant) => store.relationOf(me, tenant.id, session.tenantId));
  },

  EmployeeProfile(_args, { store, session, headers }) {
    return store.employeeOf(account(store, session), requestTenant(store, session, headers));
  },

  SwitchTenant({ tenantId }, { store, session }) {
    const me = account(store, session);
    if (!store.tenantById(tenantId) || !store.isMember(me.accountId, tenantId)) {
      throw new Refusal('無此團隊', { code: 'TENANT_NOT_FOUND' });
    }
    session.tenantId = tenantId;
    return { ...store.relationOf(me, tenantId, tenantId), employeeInfo: store.employeeOf(me, tenantId) };
  },

  TenantCallConfig({ tenantId }, { store, session }) {
    if (!store.tenantById(tenantId) || !store.isMember(session.accountId, tenantId)) {
      throw new Refusal('無此團隊', { code: 'TENANT_NOT_FOUND' });
    }
    return store.tenantById(tenantId).callConfig;
  },

  VerifyInvitationCode({ request }, { store, session }) {
    const code = String(request?.code ?? '').trim();
    if (code === 'EXPIRED') throw new Refusal('invitation code expired', { code: 'INVITATION_EXPIRED' });
    if (code === 'FULL') throw new Refusal('成員數已達上限', { code: 'MEMBER_LIMIT' });
    if (code === 'MEMBER') throw new Refusal('您已經是該團隊成員', { code: 'MEMBER_EXISTS' });
    const issued = issuedInvitation(store, code);
    if (issued) return joinByInvitation(store, session, issued);
    const tenant = store.tenants.find((item) => item.code === code);
    if (!tenant) throw new Refusal('邀請碼不存在', { code: 'INVITATION_NOT_FOUND' });
    if (store.isMember(session.accountId, tenant.id)) throw new Refusal('Member already exists', { code: 'MEMBER_EXISTS' });
    store.addMembership(session.accountId, tenant.id);
    return {
      code,
      tenantId: tenant.id,
      tenantName: tenant.name,
      serviceNumberId: tenant.bossServiceNumber.id,
      type: 'Tenant',
      expireTime: Date.now() + 86_400_000,
    };
  },

  TenantUnreadStatistics({ request }, { store }) {
    const tenant = store.tenants.find((item) => item.bossServiceNumber.id === request?.serviceNumberId);
    if (!tenant) throw new Refusal('無此商務號', { code: 'SERVICE_NUMBER_NOT_FOUND' });
    const unread = tenantUnread(store, tenant.id);
    return {
      systemUnreadCount: unread.system,
      commonUnreadCount: unread.common,
      businessUnreadCount: 0,
      serviceUnreadCount: unread.service,
      lineGroupUnreadCount: unread.lineGroup,
      tenantUnreadCount: unread.total,
    };
  },

  UpdateAccountName({ request }, { store, session }) {
    const name = String(request?.name ?? '').trim();
    if (!name) throw new Refusal('名稱不可為空', { code: 'NAME_REQUIRED' });
    account(store, session).name = name;
    return true;
  },

  UpdateAccountAvatar({ input }, { store, session }) {
    const file = input?.file;
    if (!file || !file.size) throw new Refusal('未收到頭像檔案', { code: 'FILE_REQUIRED' });
    const me = account(store, session);
    me.avatarId = `avatar-${me.accountId}-${Date.now()}`;
    return me.avatarId;
  },

  RequestChangeEmailOtp({ request }, { store, session }) {
    const email = String(request?.email ?? '').trim();
    if (!EMAIL.test(email)) throw new Refusal('郵箱格式不正確', { code: 'EMAIL_INVALID' });
    const onceToken = store.issueOnceToken('email', { accountId: session.accountId, email });
    return { onceToken, validSecond: 60, retryAfter: 60 };
  },

  CompleteEmailBinding({ request }, { store, session }) {
    const entry = store.onceToken(request?.onceToken);
    if (!entry || entry.kind !== 'email' || entry.accountId !== session.accountId) {
      throw new Refusal('驗證碼已過期', { code: 'OTP_EXPIRED' });
    }
    if (request?.otp !== '123456') throw new Refusal('驗證碼錯誤', { code: 'OTP_INCORRECT' });
    store.consumeOnceToken(request.onceToken);
    const me = account(store, session);
    me.email = entry.email;
    return emailOf(me);
  },

  UnbindEmail(_args, { store, session }) {
    const me = account(store, session);
    me.email = '';
    return emailOf(me);
  },

  AccountScopeItems(_args, { store, session }) {
    return account(store, session).scopes ?? [];
  },

  BindAccountScope({ request }, { store, session }) {
    const me = account(store, session);
    if (request?.accountId !== me.accountId) throw new Refusal('帳號不符', { code: 'ACCOUNT_MISMATCH' });
    const now = Date.now();
    const item = {
      id: `scope-${request.channel}-${now}`,
      createTime: now,
      updateTime: now,
      scopeId: request.scopeId,
      channel: request.channel,
      accountId: me.accountId,
      name: request.name ?? '',
      status: 'Enable',
    };
    me.scopes = [...(me.scopes ?? []).filter((scope) => scope.channel !== request.channel), item];
    return item;
  },

  UnbindAccountScope({ request }, { store, session }) {
    const me = account(store, session);
    const before = me.scopes?.length ?? 0;
    me.scopes = (me.scopes ?? []).filter((scope) => scope.channel !== request?.channel);
    return me.scopes.length < before;
  },

  // Problem reports are kept so tests can read what arrived.
  BaseRepair({ request }, { store, session }) {
    if (!String(request?.name ?? '').trim() || !String(request?.explain ?? '').trim()) {
      throw new Refusal('標題與描述為必填', { code: 'REPORT_INVALID' });
    }
    store.reports.push({
      accountId: session.accountId,
      type: request.type,
      name: request.name,
      explain: request.explain,
      files: (request.fileItems ?? []).filter(Boolean).map((file) => ({ filename: file.filename, size: file.size, text: file.text })),
    });
    return true;
  },

  RuntimeConfig(_args, { store }) {
    return {
      aicardEnabled: aicardEnabled(store),
      desktopDownloadUrl: '',
      iosDownloadUrl: '',
      androidDownloadUrl: '',
      universalLinkHost: store.universalLinkHost ?? '',
    };
  },

  CheckVersion(_args, { store }) {
    return store.release;
  },
};
