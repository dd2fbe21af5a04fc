// A tenant's unread count as the platform last reported it (a message Create's counters, the
// tenant statistics after a read), kept in the tenant context and the signed-in session: the
// tenants' counts are the one source of the account badge (dock, tray, widget).
import { useAuthStore } from '@/auth/authStore';
import { accountUnreadTotal, projectUnreadCount } from '@/shell';
import { useTenantStore } from './tenantStore';

/** Stores the tenant's count in the tenant context and the session's tenant list. */
export function setTenantUnread(tenantId: string, unreadCount: number): void {
  const tenantState = useTenantStore.getState();
  const context = tenantState.context;
  if (context) {
    tenantState.setTenantContext({
      ...context,
      tenants: context.tenants.map((t) => (t.id === tenantId ? { ...t, unreadCount } : t)),
      currentTenantInfo:
        context.currentTenantInfo && context.currentTenantId === tenantId
          ? { ...context.currentTenantInfo, unreadCount }
          : context.currentTenantInfo,
    });
  }
  const authTenants = useAuthStore.getState().tenantContext;
  if (authTenants) {
    useAuthStore.setState({
      tenantContext: {
        ...authTenants,
        tenants: authTenants.tenants.map((t) => (t.id === tenantId ? { ...t, unreadCount } : t)),
      },
    });
  }
}

/** The account badge from the tenants' counts (sent only when it changed). */
export function projectAccountUnread(): Promise<void> {
  const tenants = useTenantStore.getState().context?.tenants ?? [];
  return projectUnreadCount(accountUnreadTotal(tenants));
}
