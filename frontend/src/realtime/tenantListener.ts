// Tenant, employee and service-member notices: local member rows follow, and when the notice is
// about the user's own account the session moves to another tenant, drops the tenant, or ends.
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { NOTICE_NAME, type SocketEnvelope } from './socketEnvelope';

export interface TenantSessionActions {
  currentTenantId(): string | null;
  ownAccountId(): string | null;
  bossServiceNumber(): { id: string | null; memberRoomId: string | null };
  /** Replaces the stored session's tenant list with a fresh one and commits the session again. */
  reloadTenantsAndCommit(): Promise<void>;
  /** Switches to the first other tenant of the stored session, or logs out when none is left. */
  switchAwayOrLogout(tenantId: string): Promise<void>;
  /** Removes the tenant from the stored session; commits again when that changed it. */
  removeTenantFromSession(tenantId: string): Promise<void>;
}

export interface TenantMemberUpdates {
  applyEmployeeDeleted(tenantId: string, employeeId: string): Promise<void>;
  applyTenantDeleted(tenantId: string, memberIds: readonly string[]): Promise<void>;
  applyServiceNumberMembersChanged(input: {
    tenantId: string;
    serviceNumberId: string;
    bossServiceNumberId?: string | null;
    bossMemberRoomId?: string | null;
  }): Promise<void>;
}

export interface TenantListenerDeps {
  session: TenantSessionActions;
  members: TenantMemberUpdates;
  /** The tenant data refresh (colleagues and rooms) of the current tenant; null when this build has none. */
  tenantRefresh(): (() => Promise<void>) | null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.map(text).filter(Boolean) : [];

export function createTenantListener(deps: TenantListenerDeps) {
  const { session, members } = deps;

  async function ownAccountLeft(tenantId: string, isCurrent: boolean): Promise<void> {
    if (isCurrent) await session.switchAwayOrLogout(tenantId);
    else await session.removeTenantFromSession(tenantId);
  }

  /** Answers whether it changed something. */
  async function handle(envelope: SocketEnvelope): Promise<boolean> {
    const content = record(envelope.content);
    const tenantId = text(content.tenantId) || text(envelope.tenantId);
    if (!tenantId) return false;
    const isCurrent = tenantId === session.currentTenantId();
    const own =
      Boolean(text(content.accountId)) && text(content.accountId) === session.ownAccountId();
    const affected = record(content.affectedIds);
    const key = `${envelope.code}/${envelope.event}`;
    if (key === 'Employee/Join') {
      if (isCurrent) {
        const refresh = deps.tenantRefresh();
        if (!refresh) return false;
        await refresh();
        return true;
      }
      if (!own) return false;
      await session.reloadTenantsAndCommit();
      return true;
    }
    if (envelope.code === 'ServiceMember' && ['Add', 'Delete', 'Exit'].includes(envelope.event)) {
      const serviceNumberId = text(content.serviceNumberId);
      if (!isCurrent || !serviceNumberId) return false;
      const boss = session.bossServiceNumber();
      await members.applyServiceNumberMembersChanged({
        tenantId,
        serviceNumberId,
        bossServiceNumberId: boss.id,
        bossMemberRoomId: boss.memberRoomId,
      });
      return true;
    }
    if (key === 'Employee/Delete') {
      const employeeId = text(content.employeeId) || text(affected.employeeId);
      if (employeeId) await members.applyEmployeeDeleted(tenantId, employeeId);
      if (own) await ownAccountLeft(tenantId, isCurrent);
      return Boolean(employeeId) || own;
    }
    if (key === 'Tenant/Delete') {
      await members.applyTenantDeleted(tenantId, texts(affected.employeeIds));
      await ownAccountLeft(tenantId, isCurrent);
      return true;
    }
    return false;
  }

  return async (envelope: SocketEnvelope): Promise<void> => {
    if (envelope.name !== NOTICE_NAME) return;
    if (!['Employee', 'ServiceMember', 'Tenant'].includes(envelope.code)) return;
    if (await handle(envelope)) sendDataSyncComplete();
  };
}
