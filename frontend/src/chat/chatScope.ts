// The session facts the chat data reads: the current tenant, service number, employee and the
// user's own ids, taken from the tenant context store and the auth store at each call.
import { sessionAuthenticated, sessionToken } from '@/api/sessionAccess';
import { useAuthStore } from '@/auth/authStore';
import { useTenantStore } from '@/tenant/tenantStore';

export function currentTenantId(): string | null {
  return useTenantStore.getState().context?.currentTenantId ?? null;
}

/** The boss service number of the current tenant, or null. */
export function currentServiceNumberId(): string | null {
  return useTenantStore.getState().context?.currentTenantInfo?.bossServiceNumber?.id ?? null;
}

export function currentEmployeeId(): string | null {
  const context = useTenantStore.getState().context;
  return context?.currentEmployee?.id ?? context?.currentTenantInfo?.employeeInfo?.id ?? null;
}

/** The signed-in account: the user the customer directory keeps favourites under. */
export function currentAccountId(): string | null {
  const auth = useAuthStore.getState();
  return auth.authContext?.account.id || auth.user?.id || null;
}

export function bossOwnerId(): string | undefined {
  return useTenantStore.getState().context?.currentTenantInfo?.bossServiceNumber?.ownerId;
}

/** The basic room ids of the current tenant: the user's own room, the system room, the team room. */
export function basicRoomIds(): string[] {
  const context = useTenantStore.getState().context;
  const info = context?.currentTenantInfo;
  const employee = context?.currentEmployee ?? info?.employeeInfo;
  return [employee?.personRoomId, info?.systemRoomId, info?.bossServiceNumber?.memberRoomId].filter(
    (id): id is string => Boolean(id),
  );
}

/** Every id the signed-in user goes by: account, person room and employee ids. */
export function ownIds(): Set<string> {
  const ids = new Set<string>();
  const auth = useAuthStore.getState();
  const account = (auth.authContext?.account ?? {}) as unknown as Record<string, unknown>;
  for (const value of [auth.user?.id, account.id, account.personRoomId]) {
    if (typeof value === 'string' && value) ids.add(value);
  }
  const context = useTenantStore.getState().context;
  const employee = context?.currentEmployee ?? context?.currentTenantInfo?.employeeInfo;
  if (context?.accountId) ids.add(context.accountId);
  for (const value of [employee?.id, employee?.accountId, employee?.personRoomId]) {
    if (value) ids.add(value);
  }
  return ids;
}

/** A signed-in session whose token is at hand: only then is the server asked. */
export const signedIn = () => sessionAuthenticated() && Boolean(sessionToken());
