// The session record: built from login results, completed before use, and the remembered account.
import {
  buildTenantContext,
  DEFAULT_TENANT_NAME,
  userTenantOf,
  withoutAbsent,
} from '@/tenant/tenantContext';
import type { TenantContext } from '@/tenant/tenantTypes';
import type { AuthAccount, AuthSession, SessionUserFacts } from './authTypes';

export const DEFAULT_ACCOUNT_NAME = '用户';

export interface LastAccount {
  accountId: string;
  name: string;
  avatarId?: string;
}

type Raw = Record<string, unknown>;

const text = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value : undefined;
const bool = (value: unknown): boolean | undefined =>
  typeof value === 'boolean' ? value : undefined;

export interface LoginExtras {
  /** The number typed at login: the account's mobile when the answer has none. */
  phone?: string;
  /** The LINE id given to a LINE login, when the answer has no `onlineId`. */
  lineId?: string;
}

/** The account of a login result; absent values are left out. */
export function accountFromLoginResult(result: Raw, extras: LoginExtras = {}): AuthAccount {
  return withoutAbsent({
    id: text(result.accountId) ?? '',
    name: typeof result.name === 'string' && result.name.trim() ? result.name : '',
    mobile: text(result.mobile) ?? extras.phone,
    email: text(result.email),
    countryCode: text(result.countryCode),
    loginType: text(result.loginType),
    onlineId: text(result.onlineId),
    personRoomId: text(result.personRoomId),
    systemAccountId: text(result.systemAccountId),
    loginStatus: text(result.loginStatus),
    isMute: bool(result.isMute),
    accountType: text(result.accountType),
    isInitial: bool(result.isInitial),
    avatarId: text(result.avatarId),
  });
}

function userFacts(
  account: AuthAccount,
  tenant: TenantContext,
  extras: LoginExtras,
  lastTenantId?: string,
): SessionUserFacts {
  const named = userTenantOf(tenant, lastTenantId);
  return withoutAbsent({
    id: account.id,
    name: account.name || DEFAULT_ACCOUNT_NAME,
    phone: account.mobile ?? '',
    lineId: account.onlineId ?? extras.lineId,
    avatar: tenant.currentEmployee?.avatarId ?? account.avatarId,
    tenantId: named.id,
    tenantName: named.name,
  });
}

/** The session a login result gives; a new user is one whose name is empty. */
export function sessionFromLoginResult(result: Raw, extras: LoginExtras = {}): AuthSession {
  const account = accountFromLoginResult(result, extras);
  const token = text(result.tokenId) ?? '';
  const isNewUser = account.name === '';
  const tenant = buildTenantContext({
    accountId: account.id,
    tenantRelations: result.tenantRelations,
    currentTenantInfo: result.currentTenantInfo,
    currentEmployeeInfo: result.currentEmployeeInfo,
    lastTenantId: result.lastTenantId,
  });
  const facts = userFacts(account, tenant, extras, text(result.lastTenantId));
  return {
    user: { ...facts, profile: { ...facts } },
    token,
    isNewUser,
    auth: { token, isAuthenticated: true, isNewUser, account },
    tenant,
  };
}

/** A session lacking `auth` or `tenant` gets them from its user record. */
export function completeSession(session: AuthSession): AuthSession {
  const { user } = session;
  const auth = session.auth ?? {
    token: session.token,
    isAuthenticated: true as const,
    isNewUser: session.isNewUser,
    account: withoutAbsent({
      id: user.id,
      name: user.name,
      avatarId: user.avatar,
      mobile: user.phone || undefined,
      onlineId: user.lineId,
    }),
  };
  const tenantId = user.tenantId;
  const tenant: TenantContext = session.tenant ?? {
    accountId: auth.account.id,
    tenants: tenantId ? [{ id: tenantId, name: user.tenantName || DEFAULT_TENANT_NAME }] : [],
    currentTenantId: tenantId ?? null,
    currentTenantInfo: tenantId
      ? {
          id: tenantId,
          name: user.tenantName || DEFAULT_TENANT_NAME,
          bossServiceNumber: null,
          employeeInfo: null,
        }
      : null,
    currentEmployee: null,
  };
  return { ...session, token: session.token || auth.token, auth, tenant };
}

/** The remembered account of a session. */
export function lastAccountFromSession(session: AuthSession): LastAccount {
  const account = session.auth?.account;
  const tenant = session.tenant;
  return withoutAbsent({
    accountId: account?.id || session.user.id,
    name: account?.name || session.user.name,
    avatarId:
      tenant?.currentEmployee?.avatarId ??
      tenant?.currentTenantInfo?.employeeInfo?.avatarId ??
      account?.avatarId ??
      session.user.avatar,
  });
}

const QR_REQUIRED_KEYS = [
  'accountId',
  'tokenId',
  'personRoomId',
  'systemAccountId',
  'isInitial',
] as const;

export type QrPollOutcome =
  | { kind: 'waiting' }
  | { kind: 'scan' }
  | { kind: 'reject' }
  | { kind: 'session'; session: AuthSession };

/**
 * Reads a QR (or remembered) login answer: "Agree", or no status with a token and an account, is
 * a completed login whose fields are checked; an incomplete one throws the message saying what
 * is missing.
 */
export function readQrLoginResult(data: unknown): QrPollOutcome {
  const result = data && typeof data === 'object' ? (data as Raw) : {};
  const status = text(result.loginStatus);
  if (status === 'Reject') return { kind: 'reject' };
  if (status === 'Scan') return { kind: 'scan' };
  const present = (key: string) => result[key] !== undefined && result[key] !== null;
  const complete = status === 'Agree' || (!status && present('tokenId') && present('accountId'));
  if (!complete) return { kind: 'waiting' };
  const missing = QR_REQUIRED_KEYS.filter((key) => !present(key));
  if (missing.length) throw new Error(`扫码登录返回数据不完整：缺少 key ${missing.join(', ')}`);
  const invalid: string[] = QR_REQUIRED_KEYS.slice(0, 4).filter(
    (key) => typeof result[key] !== 'string' || !(result[key] as string).trim(),
  );
  if (typeof result.isInitial !== 'boolean') invalid.push('isInitial');
  if (invalid.length) throw new Error(`扫码登录返回数据不完整：字段值无效 ${invalid.join(', ')}`);
  const session = sessionFromLoginResult(result);
  if (!session.tenant?.currentTenantId)
    throw new Error('扫码登录返回数据不完整：缺少 currentTenantId');
  return { kind: 'session', session };
}
