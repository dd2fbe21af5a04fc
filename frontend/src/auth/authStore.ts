// The auth store: the signed-in session, the remembered account and the temporaries of the
// phone path, persisted encrypted as "lumo_auth_session" (version 2).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { registerSessionAccess } from '@/api/sessionAccess';
import { bindAuthStatus } from '@/host/authStatus';
import {
  enterSession,
  endSession,
  registerSessionPart,
  type SessionScope,
} from '@/session/accountSession';
import { projectUnreadCount } from '@/shell';
import { useTenantStore } from '@/tenant/tenantStore';
import type { TenantContext } from '@/tenant/tenantTypes';
import { AUTH_STORAGE_KEY, createAuthPersistStorage } from './authStorage';
import type { AuthContext, AuthSession, SessionUser } from './authTypes';
import { completeSession, lastAccountFromSession, type LastAccount } from './sessionRecord';

export type AuthStep = 'welcome' | 'phone_otp' | 'name_input' | 'company_input' | 'completed';
export type AuthMethod = 'phone' | 'line' | null;

export interface TempProfile {
  name?: string;
  companyName?: string;
  companyWebsite?: string;
  companyPhone?: string;
  companyAddress?: string;
}

export interface AuthData {
  isAuthenticated: boolean;
  isLoginInitializing: boolean;
  user: SessionUser | null;
  token: string | null;
  authContext: AuthContext | null;
  tenantContext: TenantContext | null;
  lastAccount: LastAccount | null;
  authStep: AuthStep;
  authMethod: AuthMethod;
  tempPhone: string | null;
  tempLineId: string | null;
  tempToken: string | null;
  tempRequestId: string | null;
  tempProfile: TempProfile;
  isNewUser: boolean;
}

export interface AuthActions {
  setLoginInitializing(value: boolean): void;
  setSession(session: AuthSession): void;
  setLastAccountFromSession(session: AuthSession): void;
  updateAccountEmail(email: string | null): void;
  clearSession(): void;
  logout(): void;
  reset(): void;
  setAuthStep(step: AuthStep): void;
  setAuthMethod(method: AuthMethod): void;
  setTempPhone(phone: string | null): void;
  setTempRequestId(requestId: string | null): void;
  setTempLineId(lineId: string | null): void;
  verifyOtpSuccess(isNewUser: boolean, token: string): void;
  lineLoginSuccess(isNewUser: boolean, token: string): void;
  updateTempProfile(partial: Partial<TempProfile>): void;
  completeRegistration(user: SessionUser, token: string): void;
  login(user: SessionUser, token: string): void;
}

export type AuthState = AuthData & AuthActions;

export const AUTH_STORE_VERSION = 2;

const TEMPORARIES = {
  tempPhone: null,
  tempLineId: null,
  tempToken: null,
  tempRequestId: null,
  tempProfile: {},
} satisfies Partial<AuthData>;

export const INITIAL_AUTH_DATA: AuthData = {
  isAuthenticated: false,
  isLoginInitializing: false,
  user: null,
  token: null,
  authContext: null,
  tenantContext: null,
  lastAccount: null,
  authStep: 'welcome',
  authMethod: null,
  ...TEMPORARIES,
  isNewUser: false,
};

type Persisted = Pick<
  AuthData,
  'isAuthenticated' | 'user' | 'token' | 'authContext' | 'tenantContext' | 'lastAccount'
>;

function persistedOf(state: Partial<AuthData>): Persisted {
  return {
    isAuthenticated: Boolean(state.isAuthenticated),
    user: state.user ?? null,
    token: state.token ?? null,
    authContext: state.authContext ?? null,
    tenantContext: state.tenantContext ?? null,
    lastAccount: state.lastAccount ?? null,
  };
}

/** Keeps only the persisted fields; a missing remembered account comes from the user and account. */
export function migrateAuthState(stored: unknown): Persisted {
  const state = stored && typeof stored === 'object' ? (stored as Partial<AuthData>) : {};
  const kept = persistedOf(state);
  if (!kept.lastAccount) {
    const account = kept.authContext?.account;
    const id = account?.id || kept.user?.id;
    if (id) {
      kept.lastAccount = {
        accountId: id,
        name: account?.name || kept.user?.name || '',
        ...((account?.avatarId ?? kept.user?.avatar)
          ? { avatarId: account?.avatarId ?? kept.user?.avatar }
          : {}),
      };
    }
  }
  return kept;
}

// Registered first, so dropped last: the account's tenant context and badge go once every
// other part of the session is gone.
registerSessionPart({
  name: 'account badge',
  ends: ['sign-out'],
  drop: () => void projectUnreadCount(0, { force: true }),
});
registerSessionPart({
  name: 'tenant context',
  ends: ['sign-out'],
  drop: () => useTenantStore.getState().clearTenantContext(),
});

function resetAll(set: (data: AuthData) => void): void {
  endSession('sign-out');
  set({ ...INITIAL_AUTH_DATA });
}

/** The account and tenant a session belongs to. */
export function sessionScopeOf(session: AuthSession): SessionScope {
  return {
    accountId: session.auth?.account.id || session.user.id,
    tenantId: session.tenant?.currentTenantId ?? null,
  };
}

function sessionData(
  session: AuthSession,
): Pick<
  AuthData,
  'user' | 'token' | 'authContext' | 'tenantContext' | 'lastAccount' | 'isNewUser'
> {
  const complete = completeSession(session);
  return {
    user: complete.user,
    token: complete.token,
    authContext: complete.auth ?? null,
    tenantContext: complete.tenant ?? null,
    lastAccount: lastAccountFromSession(complete),
    isNewUser: complete.isNewUser,
  };
}

export const useAuthStore = create<AuthState>()(
  persist(
    (set, get) => ({
      ...INITIAL_AUTH_DATA,
      setLoginInitializing: (value) => set({ isLoginInitializing: value }),
      setSession: (session) => {
        const data = sessionData(session);
        // another tenant or account drops what the current session holds before its data lands
        enterSession(sessionScopeOf(session));
        useTenantStore.getState().setTenantContext(data.tenantContext);
        set({ ...data, ...TEMPORARIES, isAuthenticated: true, authStep: 'completed' });
      },
      setLastAccountFromSession: (session) => {
        set({ ...sessionData(session), isAuthenticated: false, authStep: 'welcome' });
      },
      updateAccountEmail: (email) => {
        const { authContext } = get();
        if (!authContext) return;
        const trimmed = email?.trim() ?? '';
        const account = { ...authContext.account };
        if (trimmed) account.email = trimmed;
        else delete account.email;
        set({ authContext: { ...authContext, account } });
      },
      clearSession: () => resetAll(set),
      logout: () => resetAll(set),
      reset: () => resetAll(set),
      setAuthStep: (authStep) => set({ authStep }),
      setAuthMethod: (authMethod) => set({ authMethod }),
      setTempPhone: (tempPhone) => set({ tempPhone }),
      setTempRequestId: (tempRequestId) => set({ tempRequestId }),
      setTempLineId: (tempLineId) => set({ tempLineId }),
      verifyOtpSuccess: (isNewUser, token) =>
        set({ isNewUser, tempToken: token, authStep: isNewUser ? 'name_input' : 'completed' }),
      lineLoginSuccess: (isNewUser, token) =>
        set({ isNewUser, tempToken: token, authStep: isNewUser ? 'name_input' : 'completed' }),
      updateTempProfile: (partial) => set({ tempProfile: { ...get().tempProfile, ...partial } }),
      completeRegistration: (user, token) =>
        set({
          user,
          token,
          isAuthenticated: true,
          isNewUser: false,
          authStep: 'completed',
          ...TEMPORARIES,
        }),
      login: (user, token) =>
        set({ user, token, isAuthenticated: true, authStep: 'completed', ...TEMPORARIES }),
    }),
    {
      name: AUTH_STORAGE_KEY,
      version: AUTH_STORE_VERSION,
      storage: createAuthPersistStorage<Persisted>(),
      partialize: (state) => persistedOf(state),
      migrate: (stored) => migrateAuthState(stored) as unknown as AuthState,
      // Whatever was stored, a restored session is not signed in until the login confirms it.
      merge: (stored, current) => ({
        ...current,
        ...migrateAuthState(stored),
        isAuthenticated: false,
        isLoginInitializing: false,
      }),
      skipHydration: true,
    },
  ),
);

export const authStore = useAuthStore;

/** Rehydrates the persisted store (the start order waits for it). */
export async function rehydrateAuthStore(): Promise<void> {
  await useAuthStore.persist.rehydrate();
}

/** The server client and the route guard read the session through these. */
export function bindAuthStoreAccess(): void {
  registerSessionAccess({
    getToken: () => useAuthStore.getState().token,
    isAuthenticated: () => useAuthStore.getState().isAuthenticated,
    getAccountId: () => {
      const state = useAuthStore.getState();
      return state.authContext?.account.id || state.user?.id || null;
    },
    getTenantId: () => useTenantStore.getState().context?.currentTenantId ?? null,
    getOnlineId: () => {
      const account = useAuthStore.getState().authContext?.account;
      return account?.onlineId || account?.id || null;
    },
    getSessionTenantId: () => useAuthStore.getState().tenantContext?.currentTenantId ?? null,
    logout: () => useAuthStore.getState().logout(),
  });
  bindAuthStatus({
    isAuthenticated: () => useAuthStore.getState().isAuthenticated,
    subscribe: (listener) =>
      useAuthStore.subscribe((state, previous) => {
        if (state.isAuthenticated !== previous.isAuthenticated) listener();
      }),
  });
}
