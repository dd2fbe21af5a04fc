// Service-number privileges: the server's text read as Owner, Manager or Common, the display
// order, and the viewer's privilege from the member list and the tenant context.
import type { TenantRole } from '../tenantContext';

export type Privilege = 'Owner' | 'Manager' | 'Common';

export const PRIVILEGE_ORDER: readonly Privilege[] = ['Owner', 'Manager', 'Common'];

export function privilegeOf(value: unknown): Privilege {
  const text = typeof value === 'string' ? value.trim().toLowerCase() : '';
  if (text === 'owner') return 'Owner';
  if (text === 'manager') return 'Manager';
  return 'Common';
}

export interface MemberIdentity {
  memberId: string;
  accountId: string;
  privilege: Privilege;
}

export interface ViewerIdentity {
  employeeId?: string;
  employeeAccountId?: string;
  accountId?: string;
  bossServiceNumberOwnerId?: string;
}

export function isViewerRow(
  row: Pick<MemberIdentity, 'memberId' | 'accountId'>,
  viewer: ViewerIdentity,
): boolean {
  if (viewer.employeeId && row.memberId === viewer.employeeId) return true;
  return (
    !!row.accountId &&
    (row.accountId === viewer.employeeAccountId || row.accountId === viewer.accountId)
  );
}

/** The viewer's row decides; without one the boss service number's owner is Owner, anyone else Common. */
export function viewerPrivilegeOf(
  members: readonly MemberIdentity[],
  viewer: ViewerIdentity,
): Privilege {
  const row = members.find((member) => isViewerRow(member, viewer));
  if (row) return row.privilege;
  return viewer.employeeId && viewer.bossServiceNumberOwnerId === viewer.employeeId
    ? 'Owner'
    : 'Common';
}

export const canManage = (privilege: Privilege): boolean => privilege !== 'Common';

/**
 * Whether the viewer may manage: the privilege once the member list is known, before that the
 * tenant relation's role (an owner, or no role at all, sees everything).
 */
export function viewerCanManage(privilege: Privilege | null, role: TenantRole | null): boolean {
  if (privilege) return canManage(privilege);
  return role === null || role === 'owner';
}
