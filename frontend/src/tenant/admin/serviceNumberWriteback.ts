// A saved service-number profile goes into the tenant context: the current tenant's boss service
// number and the relation, in the auth and tenant stores and the persisted session.
import { authRepository } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import { currentSession } from '../tenantSwitch';
import type { TenantContext } from '../tenantTypes';

export interface ServiceNumberPatch {
  name?: string;
  avatarId?: string;
  description?: string;
}

const defined = (patch: ServiceNumberPatch): ServiceNumberPatch =>
  Object.fromEntries(Object.entries(patch).filter(([, value]) => value !== undefined));

export function patchTenantContext(
  context: TenantContext,
  serviceNumberId: string,
  patch: ServiceNumberPatch,
): TenantContext {
  const values = defined(patch);
  const info = context.currentTenantInfo;
  const boss = info?.bossServiceNumber;
  return {
    ...context,
    tenants: context.tenants.map((tenant) =>
      tenant.bossServiceNumberId === serviceNumberId
        ? {
            ...tenant,
            ...(values.name !== undefined && { bossServiceNumberName: values.name }),
            ...(values.avatarId !== undefined && { bossServiceNumberAvatarId: values.avatarId }),
            ...(values.description !== undefined && {
              bossServiceNumberDescription: values.description,
            }),
          }
        : tenant,
    ),
    currentTenantInfo:
      info && boss?.id === serviceNumberId
        ? { ...info, bossServiceNumber: { ...boss, ...values } }
        : info,
  };
}

/** Both stores at once, then the persisted copy; nothing happens when signed out. */
export async function writeBackServiceNumber(
  serviceNumberId: string,
  patch: ServiceNumberPatch,
): Promise<void> {
  const session = currentSession();
  if (!session?.tenant) return;
  const next = { ...session, tenant: patchTenantContext(session.tenant, serviceNumberId, patch) };
  useAuthStore.getState().setSession(next);
  await authRepository().persistSession(next);
}
