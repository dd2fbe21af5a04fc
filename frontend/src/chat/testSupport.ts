// Shared set-up of the chat tests against the in-process dev platform: a fresh page with the
// platform's shell, the seeded chat data and the demo secretary signed in.
import { vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { restartPage, signInWithOtp } from '@/auth/testSupport';
import { registerCrmNamespace } from '@/crm/crmNamespace';
import { initDatabase } from '@/db/dbLayer';
import {
  control,
  installPlatformShell,
  platformFetch,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { useTenantStore } from '@/tenant/tenantStore';
import { installChat, resetChatInstallForTests } from './chatStartup';
import { resetChatRepositoryForTests } from './chatRepository';
import { resetChatStores } from './roomList/scopeReset';
import { whenChatIdle } from './roomList/chatBackground';

const realFetch = globalThis.fetch;
export const SECRETARY_DB = 'lumo-acc-demo-agent';

/**
 * The demo secretary by default; another demo number signs that account in. `registerNamespaces`
 * adds data-client namespaces before the client is built.
 */
export async function signedInSecretary(
  platform: DevPlatform,
  mobile = '912000111',
  registerNamespaces?: () => void,
): Promise<FakeShell> {
  restartPage();
  resetChatRepositoryForTests();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  const shell = await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  // the chat windows read the customers of service rooms, as in the application
  registerCrmNamespace();
  registerNamespaces?.();
  await initializeDataClient({ dataMode: 'real' });
  await control(platform, 'failures', 'DELETE');
  await control(platform, 'chat/reseed', 'POST', {});
  await signInWithOtp(mobile);
  await control(platform, 'requests', 'DELETE');
  return shell;
}

/** A bare tenant context of account "acc-1" with `id` as the current tenant; null clears it. */
export function setTestTenant(id: string | null): void {
  useTenantStore.setState({
    context: id
      ? {
          accountId: 'acc-1',
          tenants: [],
          currentTenantId: id,
          currentTenantInfo: null,
          currentEmployee: null,
        }
      : null,
  });
}

/** The demo secretary signed in on a fresh page with the chat installed and its first load done. */
export async function signedInWithChat(platform: DevPlatform): Promise<FakeShell> {
  const shell = await signedInSecretary(platform);
  resetChatStores();
  resetChatInstallForTests();
  installChat();
  await whenChatIdle();
  return shell;
}
