// The session facts the task data reads at each call: the current employee, the user's own ids,
// the data mode, and the "task" navigation unread the sidebar shows.
import { sessionAuthenticated, sessionToken } from '@/api/sessionAccess';
import { appEnvironment } from '@/api/environment';
import { SIDEBAR_UNREAD_EVENT } from '@/chat/delivery/deliveryBase';
import { currentServiceNumberId, currentTenantId, ownIds } from '@/chat/chatScope';
import { useTenantStore } from '@/tenant/tenantStore';

export interface CurrentEmployee {
  id: string;
  accountId?: string;
  name?: string;
  avatar?: string;
}

export function currentEmployee(): CurrentEmployee | null {
  const context = useTenantStore.getState().context;
  const employee = context?.currentEmployee ?? context?.currentTenantInfo?.employeeInfo;
  if (!employee?.id) return null;
  return {
    id: employee.id,
    accountId: employee.accountId,
    name: employee.name || undefined,
    avatar: employee.avatarId || undefined,
  };
}

export interface TaskScope {
  /** Real data mode with a session: the server is written first. */
  real(): boolean;
  tenantId(): string | null;
  serviceNumberId(): string | null;
  employee(): CurrentEmployee | null;
  identities(): Set<string>;
  publishUnread(total: number): void;
}

export function publishTaskUnread(tenantId: string | null, unreadCount: number): void {
  window.dispatchEvent(
    new CustomEvent(SIDEBAR_UNREAD_EVENT, { detail: { tenantId, navId: 'task', unreadCount } }),
  );
}

export const sessionTaskScope: TaskScope = {
  real: () =>
    appEnvironment.dataMode === 'real' && sessionAuthenticated() && Boolean(sessionToken()),
  tenantId: currentTenantId,
  serviceNumberId: currentServiceNumberId,
  employee: currentEmployee,
  identities: ownIds,
  publishUnread: (total) => publishTaskUnread(currentTenantId(), total),
};
