// The session facts the task data reads at each call: the current employee, the user's own ids,
// the data mode, and the "task" navigation unread the sidebar shows.
import { sessionAuthenticated, sessionToken } from '@/api/sessionAccess';
import { appEnvironment } from '@/api/environment';
import { currentServiceNumberId, currentTenantId, ownIds } from '@/chat/chatScope';
import { useTenantStore } from '@/tenant/tenantStore';
import { announceTaskUnread, unreadReportTicket } from '@/tenant/tenantUnread';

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
  /** The place of a task count in the order of the sidebar's counts: taken before it is read. */
  unreadTicket(): number;
  /** The "task" navigation unread read at `ticket`, unless a newer count was shown already. */
  publishUnread(ticket: number, total: number): void;
}

function publishTaskUnread(ticket: number, tenantId: string | null, unreadCount: number): void {
  if (tenantId) announceTaskUnread(ticket, tenantId, unreadCount);
}

export const sessionTaskScope: TaskScope = {
  real: () =>
    appEnvironment.dataMode === 'real' && sessionAuthenticated() && Boolean(sessionToken()),
  tenantId: currentTenantId,
  serviceNumberId: currentServiceNumberId,
  employee: currentEmployee,
  identities: ownIds,
  unreadTicket: unreadReportTicket,
  publishUnread: (ticket, total) => publishTaskUnread(ticket, currentTenantId(), total),
};
