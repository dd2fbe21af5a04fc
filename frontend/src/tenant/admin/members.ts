// The service number's member rows: names, privileges, the display order and the owner row the
// server's snapshot may lack.
import { createLogger } from '@/lib/logger';
import type { ServerServiceNumberMember } from '../memberOperations';
import {
  isViewerRow,
  PRIVILEGE_ORDER,
  privilegeOf,
  type Privilege,
  type ViewerIdentity,
} from './privilege';

const log = createLogger('TenantManagement');

export interface TeamMember {
  memberId: string;
  accountId: string;
  avatarId: string;
  name: string;
  privilege: Privilege;
}

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

export function memberRowOf(raw: ServerServiceNumberMember): TeamMember | null {
  if (trimmed(raw.status).toLowerCase() === 'removed') return null;
  const memberId = trimmed(raw.memberId) || trimmed(raw.id);
  const accountId = trimmed(raw.accountId);
  if (!memberId && !accountId) return null;
  return {
    memberId,
    accountId,
    avatarId: trimmed(raw.employeeInfo?.avatarId),
    name: trimmed(raw.employeeInfo?.name) || accountId || memberId,
    privilege: privilegeOf(raw.privilege),
  };
}

/** Owner, Manager, Common; the server's order within each. */
export function sortMembers(members: readonly TeamMember[]): TeamMember[] {
  return [...members].sort(
    (a, b) => PRIVILEGE_ORDER.indexOf(a.privilege) - PRIVILEGE_ORDER.indexOf(b.privilege),
  );
}

export interface OwnerFacts extends ViewerIdentity {
  employeeName?: string;
  employeeAvatarId?: string;
}

/**
 * The rows to show: removed ones dropped, sorted, and the current employee added as Owner when
 * the snapshot has neither them nor any Owner although they own the boss service number.
 */
export function teamMembersOf(
  raw: readonly ServerServiceNumberMember[],
  facts: OwnerFacts,
): TeamMember[] {
  const rows = raw.map(memberRowOf).filter((row): row is TeamMember => row !== null);
  const hasViewer = rows.some((row) => isViewerRow(row, facts));
  const hasOwner = rows.some((row) => row.privilege === 'Owner');
  const ownsBoss = !!facts.employeeId && facts.bossServiceNumberOwnerId === facts.employeeId;
  if (!hasViewer && !hasOwner && ownsBoss && facts.employeeId) {
    log.warn('service member snapshot missing current owner, patched from tenant context');
    rows.unshift({
      memberId: facts.employeeId,
      accountId: facts.employeeAccountId ?? facts.accountId ?? '',
      avatarId: facts.employeeAvatarId ?? '',
      name: facts.employeeName?.trim() || facts.employeeAccountId || facts.employeeId,
      privilege: 'Owner',
    });
  }
  return sortMembers(rows);
}

export type MemberAction = 'promote' | 'demote' | 'remove';

/** Never on oneself; the Owner promotes and demotes; removing: Owner anyone but the Owner, Manager only Common members. */
export function memberActionsFor(
  viewer: Privilege,
  target: TeamMember,
  isSelf: boolean,
): MemberAction[] {
  if (isSelf) return [];
  const actions: MemberAction[] = [];
  if (viewer === 'Owner' && target.privilege === 'Common') actions.push('promote');
  if (viewer === 'Owner' && target.privilege === 'Manager') actions.push('demote');
  const removable =
    (viewer === 'Owner' && target.privilege !== 'Owner') ||
    (viewer === 'Manager' && target.privilege === 'Common');
  if (removable) actions.push('remove');
  return actions;
}
