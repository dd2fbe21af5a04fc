// A tenant's unread count as the platform last reported it (a message Create's counters, the
// tenant statistics after a read), kept in the tenant context and the signed-in session: the
// tenants' counts are the one source of the account badge (dock, tray, widget). The sidebar's
// messages and task counts follow the same order.
//
// Reports come in the order the page takes them, not the order their answers arrive: a report
// takes its place when a Create is received or a statistics request is sent, and a report older
// than the last one applied to its tenant is dropped. A statistics answer asked for before a read
// and received after it never brings back the counts from before the read.
import { tenantApi } from '@/auth/authApi';
import { useAuthStore } from '@/auth/authStore';
import { SIDEBAR_UNREAD_EVENT } from '@/chat/delivery/deliveryBase';
import { accountUnreadTotal, projectUnreadCount } from '@/shell';
import type { TenantUnreadSummary } from './tenantOperations';
import { useTenantStore } from './tenantStore';

let reportsTaken = 0;
const appliedByScope = new Map<string, number>();

/** The place of a report in the order: taken when it is received or asked for. */
export function unreadReportTicket(): number {
  reportsTaken += 1;
  return reportsTaken;
}

/** Whether the report at `ticket` is the newest of `scope` so far; it becomes the last applied. */
function latestOf(scope: string, ticket: number): boolean {
  if ((appliedByScope.get(scope) ?? 0) > ticket) return false;
  appliedByScope.set(scope, ticket);
  return true;
}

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

/** The tenant's count of the report at `ticket`, unless a newer one was stored already. */
export function reportTenantUnread(ticket: number, tenantId: string, unreadCount: number): boolean {
  if (!latestOf(`tenant:${tenantId}`, ticket)) return false;
  setTenantUnread(tenantId, unreadCount);
  return true;
}

/** The sidebar's messages count of the report at `ticket`, unless a newer one was shown already. */
export function announceMessagesUnread(
  ticket: number,
  tenantId: string,
  unreadCount: number,
): boolean {
  if (!latestOf(`messages:${tenantId}`, ticket)) return false;
  if (typeof window !== 'undefined')
    window.dispatchEvent(
      new CustomEvent(SIDEBAR_UNREAD_EVENT, {
        detail: { tenantId, navId: 'messages', unreadCount },
      }),
    );
  return true;
}

/** The sidebar's task count of the report at `ticket`, unless a newer one was shown already. */
export function announceTaskUnread(ticket: number, tenantId: string, unreadCount: number): boolean {
  if (!latestOf(`task:${tenantId}`, ticket)) return false;
  if (typeof window !== 'undefined')
    window.dispatchEvent(
      new CustomEvent(SIDEBAR_UNREAD_EVENT, { detail: { tenantId, navId: 'task', unreadCount } }),
    );
  return true;
}

/** The account badge from the tenants' counts (sent only when it changed). */
export function projectAccountUnread(): Promise<void> {
  const tenants = useTenantStore.getState().context?.tenants ?? [];
  return projectUnreadCount(accountUnreadTotal(tenants));
}

/**
 * Asks the platform for the tenant's statistics and applies them: the tenant's count, the
 * account badge and the sidebar's messages and task counts. Answers the statistics when they were applied;
 * null when the platform had none, `wanted` no longer holds, or a newer report came first.
 */
export async function refreshTenantUnread(
  tenantId: string,
  serviceNumberId: string,
  wanted: () => boolean = () => true,
): Promise<TenantUnreadSummary | null> {
  const ticket = unreadReportTicket();
  const summary = await tenantApi().getTenantUnreadSummary({ tenantId, serviceNumberId });
  if (!summary || !wanted()) return null;
  const applied = reportTenantUnread(ticket, tenantId, summary.tenantUnreadCount);
  if (applied) announceMessagesUnread(ticket, tenantId, summary.messageTabUnread);
  announceTaskUnread(ticket, tenantId, summary.taskTabUnread);
  if (!applied) return null;
  void projectAccountUnread();
  return summary;
}
