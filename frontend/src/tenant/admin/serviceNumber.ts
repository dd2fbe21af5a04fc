// The boss service number the panel administers, and the viewer's facts in the current tenant.
import type { TenantContext } from '../tenantTypes';
import { roleOf, type TenantRole } from '../tenantContext';
import type { OwnerFacts } from './members';

export const DEFAULT_SERVICE_NUMBER_NAME = '服務號';

export interface ServiceNumberProfile {
  id: string;
  name: string;
  avatarId: string;
  description: string;
}

export interface AdminScope {
  tenantId: string;
  profile: ServiceNumberProfile;
  ownerId: string;
  /** The boss service number's own account (its owner's business cards are shown). */
  ownerAccountId: string;
  officialServiceNumberId: string;
  role: TenantRole | null;
  viewer: OwnerFacts;
}

/** From the current tenant's info, else its relation; null without a boss service number. */
export function adminScopeOf(context: TenantContext | null): AdminScope | null {
  const tenantId = context?.currentTenantId;
  if (!context || !tenantId) return null;
  const info = context.currentTenantInfo?.id === tenantId ? context.currentTenantInfo : null;
  const relation = context.tenants.find((tenant) => tenant.id === tenantId);
  const boss = info?.bossServiceNumber;
  const id = boss?.id || relation?.bossServiceNumberId || '';
  if (!id) return null;
  const tenantName = info?.name || relation?.name || '';
  const employee = context.currentEmployee ?? info?.employeeInfo ?? null;
  return {
    tenantId,
    profile: {
      id,
      name:
        boss?.name || relation?.bossServiceNumberName || tenantName || DEFAULT_SERVICE_NUMBER_NAME,
      avatarId: boss?.avatarId || relation?.bossServiceNumberAvatarId || '',
      description: boss?.description ?? relation?.bossServiceNumberDescription ?? '',
    },
    ownerId: boss?.ownerId || relation?.bossServiceNumberOwnerId || '',
    ownerAccountId: boss?.accountId || relation?.bossServiceNumberAccountId || '',
    officialServiceNumberId:
      info?.officialServiceNumberId || relation?.officialServiceNumberId || '',
    role: relation ? roleOf(relation, context) : null,
    viewer: {
      employeeId: employee?.id,
      employeeAccountId: employee?.accountId,
      accountId: context.accountId,
      bossServiceNumberOwnerId: boss?.ownerId || relation?.bossServiceNumberOwnerId,
      employeeName: employee?.name,
      employeeAvatarId: employee?.avatarId,
    },
  };
}
