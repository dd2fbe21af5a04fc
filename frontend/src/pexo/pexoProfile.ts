// The user profile and the opener a hosted mini-app page is given.
import { useAuthStore } from '@/auth/authStore';
import { useTenantStore } from '@/tenant/tenantStore';

export interface PexoProfile {
  id: string;
  nickName: string;
  imgSrc?: string;
  userType: 'employee';
  department?: string;
  authToken: string | null;
  openId: string;
  appType: 'client';
  accountId?: string;
  clientType: 'lumo';
  tenantCode?: string;
  tenantId?: string;
  serviceNumberId?: string;
}

export interface PexoOpener {
  openerScene: 'Room' | 'AppList';
  openerType: string;
  openerSource: 'roomToolbar' | 'mainFrame' | 'message';
  id?: string;
  roomId?: string;
  roomType?: string;
  msgId?: string;
  msg?: string;
  pexoId?: string;
  [key: string]: unknown;
}

/** The opener of a page opened from the app list or a full-page tab. */
export function appListOpener(pexoId: string): PexoOpener {
  return { openerScene: 'AppList', openerType: 'mainFrame', openerSource: 'mainFrame', pexoId };
}

const first = (...values: Array<string | null | undefined>): string | undefined =>
  values.find((value): value is string => typeof value === 'string' && value !== '');

/**
 * The profile of the signed-in user. `withToken` false leaves the token out (null), for pages the
 * tenant has not listed.
 */
export function buildPexoProfile(
  options: { tenantCode?: string; withToken?: boolean; given?: Partial<PexoProfile> } = {},
): PexoProfile {
  const auth = useAuthStore.getState();
  const context = useTenantStore.getState().context ?? auth.tenantContext;
  const user = auth.user;
  const employee = context?.currentEmployee ?? context?.currentTenantInfo?.employeeInfo ?? null;
  const account = auth.authContext?.account;
  const tenantId = first(context?.currentTenantId, context?.currentTenantInfo?.id, user?.tenantId);
  const tenant = context?.tenants.find((entry) => entry.id === context.currentTenantId);
  const id = first(employee?.id, account?.id, user?.id) ?? 'mock-agent';
  const token = first(auth.token, auth.authContext?.token) ?? `mock-token-${id}`;
  const department = employee as { departmentName?: string; deptName?: string } | null;
  const profile: PexoProfile = {
    id,
    nickName: first(employee?.name, account?.name, user?.name) ?? 'Lumo 助理',
    imgSrc: first(employee?.avatarId, user?.avatar),
    userType: 'employee',
    department: first(department?.departmentName, department?.deptName),
    authToken: options.withToken === false ? null : token,
    openId: first(tenant?.openId) ?? id,
    appType: 'client',
    accountId: first(context?.accountId, account?.id, employee?.accountId, user?.id),
    clientType: 'lumo',
    tenantCode: first(options.tenantCode, context?.currentTenantId ?? undefined),
    tenantId,
    serviceNumberId: first(
      context?.currentTenantInfo?.bossServiceNumber?.id,
      tenant?.bossServiceNumberId,
    ),
  };
  return { ...profile, ...options.given };
}
