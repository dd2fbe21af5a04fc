// What the tenant listener does to the signed-in session, through the sign-in feature: the stored
// session's tenant list, a switch to another tenant, or the logout.
import { authRepository, commitAuthSession } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import type { AuthSession } from '@/auth/authTypes';
import { createLogger } from '@/lib/logger';
import type { TenantSessionActions } from './tenantPushes';
import { currentSession } from './tenantSwitch';
import type { TenantRelation } from './tenantTypes';

const log = createLogger('Realtime');

function withTenants(session: AuthSession, tenants: TenantRelation[]): AuthSession | null {
  if (!session.tenant) return null;
  return { ...session, tenant: { ...session.tenant, tenants } };
}

export const tenantSessionActions: TenantSessionActions = {
  currentTenantId: () => useAuthStore.getState().tenantContext?.currentTenantId ?? null,

  ownAccountId: () => {
    const state = useAuthStore.getState();
    return state.authContext?.account.id ?? state.user?.id ?? null;
  },

  bossServiceNumber: () => {
    const context = useAuthStore.getState().tenantContext;
    const current = context?.tenants.find((tenant) => tenant.id === context.currentTenantId);
    return {
      id: current?.bossServiceNumberId ?? null,
      memberRoomId: current?.bossServiceNumberMemberRoomId ?? null,
    };
  },

  async reloadTenantsAndCommit() {
    const session = currentSession();
    if (!session) return;
    const next = withTenants(session, await authRepository().listTenantRelations());
    if (next) await commitAuthSession(next);
  },

  async switchAwayOrLogout(tenantId) {
    const session = currentSession();
    if (!session) return;
    const other = session.tenant?.tenants.find((tenant) => tenant.id !== tenantId);
    if (other) {
      await commitAuthSession(await authRepository().switchTenant(other.id));
      return;
    }
    try {
      await authRepository().logout();
    } catch (error) {
      log.warn('logout after the last tenant went failed', error);
    }
    useAuthStore.getState().clearSession();
  },

  async removeTenantFromSession(tenantId) {
    const session = currentSession();
    const tenants = session?.tenant?.tenants ?? [];
    if (!session || !tenants.some((tenant) => tenant.id === tenantId)) return;
    const next = withTenants(
      session,
      tenants.filter((tenant) => tenant.id !== tenantId),
    );
    if (next) await commitAuthSession(next);
  },
};
