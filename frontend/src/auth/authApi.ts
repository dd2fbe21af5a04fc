// The screens' view of the `auth` and `tenant` namespaces.
import { dataClient, whenDataClientReady } from '@/api/dataClient';
import type { TenantOperations } from '@/tenant/tenantOperations';
import type { AuthRepository } from './authRepository';

export const authApi = (): AuthRepository => dataClient.auth;
export const tenantApi = (): TenantOperations => dataClient.tenant;

/**
 * The `auth` namespace once the data client has it: the login page is drawn while the start
 * still opens the local data, and what it sends waits for that.
 */
export const readyAuthApi = async (): Promise<AuthRepository> => (await whenDataClientReady()).auth;
