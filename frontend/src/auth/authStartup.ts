// The sign-in steps of the start order. `validateAuthSession` and `hydrateAuthContext` run before
// the data client has its namespaces, so they use the server source and the local statements
// directly.
import { forceLogout } from '@/api/sessionLoss';
import { registerDataClientNamespace } from '@/api/dataClient';
import * as localSession from '@/auth/sessionStatements';
import { registerUnreadSeeding } from '@/db/sessionDataLayer';
import { registerLoginScreen } from '@/host/screens';
import { createLogger } from '@/lib/logger';
import { accountUnreadTotal, projectUnreadCount } from '@/shell';
import { tenantInfoOf } from '@/tenant/tenantContext';
import { createTenantNamespace } from '@/tenant/admin/tenantNamespace';
import type { CurrentTenantInfo, TenantContext, TenantRelation } from '@/tenant/tenantTypes';
import { authServerSource } from './authRepository';
import { authRepository } from './authSession';
import { bindAuthStoreAccess, rehydrateAuthStore, useAuthStore } from './authStore';
import type { AuthSession } from './authTypes';
import { LoginPage } from './LoginPage';
import { prepareLoginQrAhead } from './loginQr';
import { completeSession } from './sessionRecord';

const log = createLogger('auth');

/** The session stored in the local database, as far as the start order needs it. */
export interface StoredSession {
  accountId: string;
  token: string;
  currentTenantId?: string | null;
  tenantIds?: readonly string[];
}

/** The account's unread total from the session's tenants. */
export function seedUnreadFromTenants(): Promise<void> {
  const tenants = useAuthStore.getState().tenantContext?.tenants ?? [];
  return projectUnreadCount(accountUnreadTotal(tenants), { force: true });
}

let installed = false;

/** Binds the store to the server client and the guard, registers the namespaces and the login page. */
export function installAuth(): void {
  bindAuthStoreAccess();
  if (installed) return;
  installed = true;
  registerDataClientNamespace('auth', () => authRepository());
  registerDataClientNamespace('tenant', createTenantNamespace);
  registerUnreadSeeding(() => seedUnreadFromTenants());
  registerLoginScreen(LoginPage);
}

export function resetAuthInstallForTests(): void {
  installed = false;
}

export async function initAuth(): Promise<void> {
  installAuth();
  await rehydrateAuthStore();
}

/**
 * With nobody signed in or remembered the start ends on the QR code: its once token is asked
 * now, through the repository the `auth` namespace will hold, while the start goes on.
 */
export function prepareLoginQrWhenSignedOut(): void {
  const { token, lastAccount } = useAuthStore.getState();
  if (!token && !lastAccount) prepareLoginQrAhead(() => authRepository().requestQrCodeLogin());
}

/** The local session read beside the start's token check, for `hydrateAuthContext`. */
let readAtCheck: Promise<AuthSession | null> | null = null;

export async function validateAuthSession(): Promise<'valid' | 'invalid'> {
  readAtCheck = null;
  if (!useAuthStore.getState().token) return 'valid';
  // The local copy is read while the server checks the token; a failed read fails the start in
  // `hydrateAuthContext`, as its own read would.
  const read = localSession.getStoredSession();
  read.catch(() => undefined);
  readAtCheck = read;
  // A failure to reach the server fails the start (the error screen shows it).
  if (await authServerSource.tokenCheck()) return 'valid';
  readAtCheck = null;
  await forceLogout();
  return 'invalid';
}

const BOSS_KEYS = [
  'bossServiceNumberName',
  'bossServiceNumberAvatarId',
  'bossServiceNumberDescription',
  'bossServiceNumberMemberRoomId',
  'systemRoomId',
] as const;

function completedTenants(stored: TenantRelation[], own: TenantRelation[]): TenantRelation[] {
  return stored.map((tenant) => {
    const mine = own.find((item) => item.id === tenant.id);
    if (!mine) return tenant;
    const filled: TenantRelation = { ...tenant };
    for (const key of BOSS_KEYS) if (!filled[key] && mine[key]) filled[key] = mine[key];
    return filled;
  });
}

function mergedInfo(
  stored: CurrentTenantInfo | null,
  own: CurrentTenantInfo | null,
): CurrentTenantInfo | null {
  if (!stored) return own;
  if (!own || own.id !== stored.id) return stored;
  return {
    ...own,
    ...stored,
    bossServiceNumber: stored.bossServiceNumber ?? own.bossServiceNumber,
    employeeInfo: stored.employeeInfo ?? own.employeeInfo,
  };
}

/** The stored session completed from the store's own context. */
function completedFromStore(stored: AuthSession): AuthSession {
  const state = useAuthStore.getState();
  const own: TenantContext | null = state.tenantContext;
  const tenant = stored.tenant;
  if (!tenant) return stored;
  const account = stored.auth?.account;
  const ownAccount = state.authContext?.account;
  return {
    ...stored,
    auth:
      stored.auth && account && !account.personRoomId && ownAccount?.personRoomId
        ? { ...stored.auth, account: { ...account, personRoomId: ownAccount.personRoomId } }
        : stored.auth,
    tenant: {
      ...tenant,
      tenants: completedTenants(tenant.tenants, own?.tenants ?? []),
      currentTenantInfo: mergedInfo(tenant.currentTenantInfo, own?.currentTenantInfo ?? null),
      currentEmployee: tenant.currentEmployee ?? own?.currentEmployee ?? null,
    },
  };
}

function ownerNamed(session: AuthSession): boolean {
  const tenant = session.tenant;
  const info = tenant?.currentTenantInfo;
  const relation = tenant?.tenants.find((item) => item.id === tenant.currentTenantId);
  return Boolean(info?.bossServiceNumber?.ownerId || relation?.bossServiceNumberOwnerId);
}

async function refreshedSnapshot(session: AuthSession): Promise<AuthSession> {
  try {
    const relations = await authRepository().listTenantRelations();
    const tenant = session.tenant;
    const relation = relations.find((item) => item.id === tenant?.currentTenantId);
    if (!tenant || !relation) return session;
    const refreshed: AuthSession = {
      ...session,
      tenant: {
        ...tenant,
        tenants: relations,
        currentTenantInfo: tenantInfoOf(relation, tenant.currentEmployee),
      },
    };
    await localSession.persistSession(refreshed);
    return refreshed;
  } catch (error) {
    log.warn('[hydrateAuthContext] refreshTenantSnapshot failed', error);
    return session;
  }
}

/** The session hydrateAuthContext settled on, for loadStoredSession. */
let hydratedSession: AuthSession | null = null;

export async function hydrateAuthContext(): Promise<void> {
  const state = useAuthStore.getState();
  const read = readAtCheck;
  readAtCheck = null;
  hydratedSession = null;
  if (!state.token) return;
  const stored = await (read ?? localSession.getStoredSession());
  if (!stored) {
    useAuthStore.setState({ isAuthenticated: false, isLoginInitializing: false });
    return;
  }
  if (stored.token !== state.token) return;
  let session = completeSession(completedFromStore(stored));
  if (!ownerNamed(session)) session = await refreshedSnapshot(session);
  useAuthStore.getState().setLastAccountFromSession(session);
  hydratedSession = session;
}

/** The stored session when its token is the store's. */
export async function loadStoredSession(): Promise<StoredSession | null> {
  const token = useAuthStore.getState().token;
  // What hydrateAuthContext settled on is what the local copy now holds (its refresh is stored).
  const hydrated = hydratedSession;
  hydratedSession = null;
  if (!token) return null;
  const stored = hydrated ?? (await localSession.getStoredSession());
  if (!stored || stored.token !== token) return null;
  return {
    accountId: stored.auth?.account.id ?? stored.user.id,
    token: stored.token,
    currentTenantId: stored.tenant?.currentTenantId ?? null,
    tenantIds: stored.tenant?.tenants.map((tenant) => tenant.id) ?? [],
  };
}
