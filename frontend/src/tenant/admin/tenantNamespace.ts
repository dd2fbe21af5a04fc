// The `tenant` namespace of the data client: the session's tenant operations and the
// administration operations for the data mode.
import { dataClient, type DataClientContext } from '@/api/dataClient';
import { tenantOperations } from '../tenantOperations';
import { createTenantAdminOperations } from './adminOperations';
import { createContentOperations } from './contentOperations';
import { createQuotaOperations } from './quota/quotaOperations';
import { createRobotOperations } from './robots/robotOperations';

export function createTenantNamespace(context: DataClientContext) {
  return {
    ...tenantOperations(),
    ...createTenantAdminOperations(context),
    ...createContentOperations(context),
    ...createQuotaOperations(context),
    ...createRobotOperations(context),
  };
}

export type TenantNamespace = ReturnType<typeof createTenantNamespace>;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    tenant: TenantNamespace;
  }
}

export const tenantAdminApi = (): TenantNamespace => dataClient.tenant;
