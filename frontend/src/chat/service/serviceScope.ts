// Who the signed-in user is to the service flow, read from the tenant and auth stores at each call.
import { useAuthStore } from '@/auth/authStore';
import { useTenantStore } from '@/tenant/tenantStore';
import { currentEmployeeId, ownIds } from '../chatScope';
import { tenantRoleOf } from '../roomListRules';
import type { Me } from './serviceRules';

export function currentMe(): Me {
  const context = useTenantStore.getState().context;
  const info = context?.currentTenantInfo ?? null;
  const employee = context?.currentEmployee ?? info?.employeeInfo ?? null;
  const auth = useAuthStore.getState();
  const accountId = auth.authContext?.account.id ?? auth.user?.id ?? null;
  const memberId = currentEmployeeId();
  return {
    memberId,
    name: employee?.name?.trim() ?? '',
    ids: ownIds(),
    // the service flow's owner is the tenant's own account
    role: tenantRoleOf({ tenantAccountId: info?.accountId, accountId }),
  };
}
