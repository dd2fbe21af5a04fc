// Who the signed-in user is to the service flow, read from the tenant and auth stores. The answer
// is kept while both stores' states stay the same objects, so a send reads it without rebuilding
// it; any change to either store gives a fresh one.
import { useAuthStore } from '@/auth/authStore';
import { useTenantStore } from '@/tenant/tenantStore';
import { currentEmployeeId, ownIds } from '../chatScope';
import { tenantRoleOf } from '../roomListRules';
import type { Me } from './serviceRules';

let kept: { tenant: unknown; auth: unknown; me: Me } | null = null;

function readMe(): Me {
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

export function currentMe(): Me {
  const tenant = useTenantStore.getState();
  const auth = useAuthStore.getState();
  if (kept?.tenant === tenant && kept.auth === auth) return kept.me;
  const me = readMe();
  kept = { tenant, auth, me };
  return me;
}
