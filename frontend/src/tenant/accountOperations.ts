// The signed-in account's operations of the `auth` namespace: tenant switch and relations, the
// profile update, e-mail binding, linked accounts and the problem report.
import { ServerError } from '@/api/errors';
import { callOperation, callOperationEnvelope } from '@/api/operationCall';
import { useAuthStore } from '@/auth/authStore';
import type { AuthAccount, AuthSession } from '@/auth/authTypes';
import { completeSession } from '@/auth/sessionRecord';
import * as localSession from '@/auth/sessionStatements';
import { operationCatalogue } from '@/graphql/catalogue';
import {
  DEFAULT_TENANT_NAME,
  normalizeEmployeeProfile,
  normalizeTenantRelation,
  normalizeTenantRelations,
  tenantInfoOf,
  withoutAbsent,
} from './tenantContext';
import type { TenantEmployeeProfile, TenantRelation } from './tenantTypes';

export const ACCOUNT_TEXTS = {
  noSessionSwitch: '当前无有效登录态，无法切换团队',
  noTenantReturned: '切换团队失败：服务端未返回团队资料',
  noSessionProfile: '当前无有效登录态，无法更新账号资料',
  switchFailed: '切换团队失败',
  relationsFailed: '取得團隊列表失敗',
  profileFailed: '更新资料失败',
  emailOtpFailed: '發送郵件驗證碼失敗',
  bindEmailFailed: '綁定郵箱失敗',
  unbindEmailFailed: '解除郵箱綁定失敗',
  accountMeFailed: '取得帳戶資料失敗',
  scopeItemsFailed: '取得綁定資訊失敗',
  bindFailed: '綁定失敗',
  unbindFailed: '解除綁定失敗',
  reportFailed: '提交失敗',
} as const;

type Raw = Record<string, unknown>;
const { accountLogin, tenant: tenantOps } = operationCatalogue;

export interface AccountEmail {
  email?: string;
  accountId?: string;
  countryCode?: string;
  mobile?: string;
}

export interface AccountScopeItem {
  id: string;
  createTime?: number | string;
  updateTime?: number | string;
  scopeId?: string;
  channel?: string;
  accountId?: string;
  name?: string;
  status?: string;
}

export type ReportCategory = 'room' | 'contact' | 'message' | 'call' | 'channel' | 'other';
export const REPORT_TYPES: Record<ReportCategory, string> = {
  room: 'Room',
  contact: 'Addressbook',
  message: 'Message',
  call: 'Call',
  channel: 'Video',
  other: 'Other',
};

/** The session an operation acts for: the store's, or a pending one the caller names. */
export interface SessionScope {
  account: AuthAccount;
  token: string;
  session: AuthSession;
}

function currentScope(missingText: string, pending?: AuthSession): SessionScope {
  const source = pending ? completeSession(pending) : null;
  if (source?.auth) return { account: source.auth.account, token: source.token, session: source };
  const state = useAuthStore.getState();
  const account = state.authContext?.account;
  if (!state.isAuthenticated || !account?.id || !state.token || !state.user)
    throw new ServerError(missingText);
  return {
    account,
    token: state.token,
    session: completeSession({
      user: state.user,
      token: state.token,
      isNewUser: state.isNewUser,
      auth: state.authContext ?? undefined,
      tenant: state.tenantContext ?? undefined,
    }),
  };
}

/** Headers naming a session other than the store's (a new account before it is committed). */
function sessionHeaders(
  token: string,
  tenantId: string | null | undefined,
): Record<string, string> {
  const headers: Record<string, string> = { authorization: `Bearer ${token}`, satoken: token };
  if (tenantId) headers['x-tenant-id'] = tenantId;
  return headers;
}

function emailOf(data: Raw): AccountEmail {
  const text = (value: unknown) =>
    typeof value === 'string' && value.trim() ? value.trim() : undefined;
  return withoutAbsent({
    email: text(data.email),
    accountId: text(data.accountId),
    countryCode: text(data.countryCode),
    mobile: text(data.mobile),
  });
}

function scopeItemOf(raw: unknown): AccountScopeItem | null {
  if (!raw || typeof raw !== 'object') return null;
  const record = raw as Raw;
  if (typeof record.id !== 'string' || !record.id) return null;
  const text = (value: unknown) => (typeof value === 'string' ? value : undefined);
  const time = (value: unknown) =>
    typeof value === 'number' || typeof value === 'string' ? value : undefined;
  return withoutAbsent({
    id: record.id,
    createTime: time(record.createTime),
    updateTime: time(record.updateTime),
    scopeId: text(record.scopeId),
    channel: text(record.channel),
    accountId: text(record.accountId),
    name: text(record.name),
    status: text(record.status),
  });
}

/** Only non-empty values of the update overwrite the relation. */
function mergeRelation(base: TenantRelation | undefined, update: TenantRelation): TenantRelation {
  const merged: Record<string, unknown> = { ...(base ?? {}) };
  for (const [key, value] of Object.entries(update)) {
    if (value !== undefined && value !== null && value !== '') merged[key] = value;
  }
  return merged as unknown as TenantRelation;
}

async function employeeProfile(
  token: string | null,
  tenantId: string,
): Promise<TenantEmployeeProfile | null> {
  const headers = token ? sessionHeaders(token, tenantId) : { 'x-tenant-id': tenantId };
  const data = await callOperation<unknown>(tenantOps.employeeProfile, undefined, {
    fallbackText: ACCOUNT_TEXTS.profileFailed,
    headers,
  });
  return normalizeEmployeeProfile(data, tenantId);
}

export function createAccountOperations() {
  async function listTenantRelations(headers?: Record<string, string>): Promise<TenantRelation[]> {
    const data = await callOperation<unknown>(tenantOps.tenantRelations, undefined, {
      fallbackText: ACCOUNT_TEXTS.relationsFailed,
      headers,
    });
    return normalizeTenantRelations(data);
  }

  return {
    listTenantRelations: () => listTenantRelations(),

    async switchTenant(tenantId: string): Promise<AuthSession> {
      const scope = currentScope(ACCOUNT_TEXTS.noSessionSwitch);
      const answer = await callOperation<unknown>(
        tenantOps.switchTenant,
        { tenantId },
        {
          fallbackText: ACCOUNT_TEXTS.switchFailed,
        },
      );
      const switched = normalizeTenantRelation(answer);
      if (!switched) throw new ServerError(ACCOUNT_TEXTS.noTenantReturned);
      // The new tenant's relations and profile, asked with its id; a failure of either leaves both out.
      const headers = sessionHeaders(scope.token, switched.id);
      const [relations, employee] = await Promise.all([
        listTenantRelations(headers),
        employeeProfile(scope.token, switched.id),
      ]).catch(() => [null, null] as const);
      const stored = scope.session.tenant?.tenants ?? [];
      const base = relations ?? stored;
      const index = base.findIndex((relation) => relation.id === switched.id);
      const tenants =
        index >= 0
          ? base.map((relation, at) =>
              at === index ? mergeRelation(relation, switched) : relation,
            )
          : [...base, switched];
      const relation = tenants.find((item) => item.id === switched.id) ?? switched;
      const currentEmployee = employee ?? null;
      const tenantName = relation.name || DEFAULT_TENANT_NAME;
      const facts = { ...scope.session.user, tenantId: relation.id, tenantName };
      delete facts.profile;
      const session: AuthSession = {
        user: { ...facts, profile: { ...facts } },
        token: scope.token,
        isNewUser: scope.session.isNewUser,
        auth: scope.session.auth,
        tenant: {
          accountId: scope.account.id,
          tenants,
          currentTenantId: relation.id,
          currentTenantInfo: tenantInfoOf({ ...relation, name: tenantName }, currentEmployee),
          currentEmployee,
        },
      };
      await localSession.saveSession(session);
      return session;
    },

    /**
     * Renames the account and/or replaces its avatar. `pending` names a session not yet current
     * (a new phone account): its token and tenant go with the requests.
     */
    async updateProfile(
      input: { name?: string; file?: Blob },
      pending?: AuthSession,
    ): Promise<AuthSession> {
      const scope = currentScope(ACCOUNT_TEXTS.noSessionProfile, pending);
      const tenant = scope.session.tenant;
      const headers = pending ? sessionHeaders(scope.token, tenant?.currentTenantId) : undefined;
      const account: AuthAccount = { ...scope.account };
      if (input.name !== undefined) {
        await callOperation<unknown>(
          accountLogin.updateAccountName,
          { request: { name: input.name } },
          {
            fallbackText: ACCOUNT_TEXTS.profileFailed,
            headers,
          },
        );
        account.name = input.name;
      }
      if (input.file) {
        const avatarId = await callOperation<unknown>(
          accountLogin.updateAccountAvatar,
          { input: { file: null } },
          {
            fallbackText: ACCOUNT_TEXTS.profileFailed,
            files: [input.file],
          },
        );
        if (typeof avatarId === 'string' && avatarId) account.avatarId = avatarId;
      }
      const tenantId = tenant?.currentTenantId ?? tenant?.tenants[0]?.id ?? null;
      let employee = tenant?.currentEmployee ?? null;
      if (tenantId) {
        employee =
          (await employeeProfile(pending ? scope.token : null, tenantId).catch(() => null)) ??
          employee;
      }
      const isNewUser = account.name.trim() === '';
      const info = tenant?.currentTenantInfo ?? null;
      const facts = {
        ...scope.session.user,
        name: account.name,
        avatar: employee?.avatarId ?? account.avatarId,
      };
      delete facts.profile;
      const session: AuthSession = {
        user: { ...withoutAbsent(facts), profile: { ...withoutAbsent(facts) } },
        token: scope.token,
        isNewUser,
        auth: { token: scope.token, isAuthenticated: true, isNewUser, account },
        tenant: tenant
          ? {
              ...tenant,
              currentEmployee: employee,
              currentTenantInfo:
                info && info.id === tenantId ? { ...info, employeeInfo: employee } : info,
            }
          : undefined,
      };
      await localSession.saveSession(completeSession(session));
      return completeSession(session);
    },

    async requestChangeEmailOtp(
      email: string,
    ): Promise<{ onceToken?: string; validSecond?: number; retryAfter?: number }> {
      const data = await callOperation<Raw>(
        accountLogin.requestChangeEmailOtp,
        { request: { email: email.trim() } },
        {
          fallbackText: ACCOUNT_TEXTS.emailOtpFailed,
        },
      );
      return withoutAbsent({
        onceToken:
          typeof data.onceToken === 'string' && data.onceToken ? data.onceToken : undefined,
        validSecond: typeof data.validSecond === 'number' ? data.validSecond : undefined,
        retryAfter: typeof data.retryAfter === 'number' ? data.retryAfter : undefined,
      });
    },

    async completeEmailBinding(input: { onceToken: string; otp: string }): Promise<AccountEmail> {
      return emailOf(
        await callOperation<Raw>(
          accountLogin.completeEmailBinding,
          { request: input },
          {
            fallbackText: ACCOUNT_TEXTS.bindEmailFailed,
          },
        ),
      );
    },

    async getAccountMe(): Promise<AccountEmail> {
      return emailOf(
        await callOperation<Raw>(accountLogin.accountMe, undefined, {
          fallbackText: ACCOUNT_TEXTS.accountMeFailed,
        }),
      );
    },

    async unbindEmail(): Promise<AccountEmail> {
      return emailOf(
        await callOperation<Raw>(accountLogin.unbindEmail, undefined, {
          fallbackText: ACCOUNT_TEXTS.unbindEmailFailed,
        }),
      );
    },

    /** Local only: the account row and the store take the e-mail. */
    async updateAccountEmail(email: string | null): Promise<void> {
      useAuthStore.getState().updateAccountEmail(email);
      await localSession.updateAccountEmail(email ?? '');
    },

    async getAccountScopeItems(accountId: string): Promise<AccountScopeItem[]> {
      const data = await callOperation<unknown>(accountLogin.accountScopeItems, undefined, {
        fallbackText: ACCOUNT_TEXTS.scopeItemsFailed,
      });
      return (Array.isArray(data) ? data : [])
        .map(scopeItemOf)
        .filter(
          (item): item is AccountScopeItem =>
            item !== null && (!item.accountId || item.accountId === accountId),
        );
    },

    async bindAccountScope(input: {
      accountId: string;
      channel: string;
      scopeId: string;
      name?: string;
    }): Promise<AccountScopeItem> {
      const data = await callOperation<unknown>(
        accountLogin.bindAccountScope,
        { request: { ...input, name: input.name ?? '' } },
        { fallbackText: ACCOUNT_TEXTS.bindFailed },
      );
      const item = scopeItemOf(data);
      if (!item) throw new ServerError(ACCOUNT_TEXTS.bindFailed);
      return item;
    },

    async unbindAccountScope(input: { accountId: string; channel: string }): Promise<boolean> {
      const data = await callOperation<unknown>(
        accountLogin.unbindAccountScope,
        { request: input },
        {
          fallbackText: ACCOUNT_TEXTS.unbindFailed,
        },
      );
      return data === true;
    },

    async reportIssue(input: {
      category: ReportCategory;
      title: string;
      description: string;
      files: readonly Blob[];
    }): Promise<void> {
      const envelope = await callOperationEnvelope(
        accountLogin.baseRepair,
        {
          request: {
            type: REPORT_TYPES[input.category],
            name: input.title,
            explain: input.description,
            fileItems: input.files.map(() => null),
          },
        },
        { fallbackText: ACCOUNT_TEXTS.reportFailed, files: input.files },
      );
      if (envelope.success !== true)
        throw new ServerError(envelope.msg?.trim() || ACCOUNT_TEXTS.reportFailed);
    },
  };
}

export type AccountOperations = ReturnType<typeof createAccountOperations>;
