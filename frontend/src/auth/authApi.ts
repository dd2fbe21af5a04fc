// The screens' view of the `auth` and `tenant` namespaces.
import { dataClient } from '@/api/dataClient';
import type { TenantOperations } from '@/tenant/tenantOperations';
import type { AuthRepository } from './authRepository';

export const authApi = (): AuthRepository => dataClient.auth;
export const tenantApi = (): TenantOperations => dataClient.tenant;
