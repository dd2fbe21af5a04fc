// Signing in to the in-process dev platform for the administration tabs' tests: the page's
// fetch and shell on the platform, the data client in server mode, and a clean request log.
import { vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { signInWithOtp } from '@/auth/testSupport';
import { registerCrmNamespace } from '@/crm/crmNamespace';
import { initDatabase } from '@/db/dbLayer';
import { refreshCrm } from '@/sync/crmJobs';
import {
  control,
  installPlatformShell,
  platformFetch,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';

const realFetch = globalThis.fetch;

/** Signs in as the account of this mobile; with `crm`, the customer directory is refreshed too. */
export async function signInToPlatform(
  platform: DevPlatform,
  mobile: string,
  options: { crm?: boolean } = {},
): Promise<FakeShell> {
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  const shell = await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  if (options.crm) registerCrmNamespace();
  await initializeDataClient({ dataMode: 'real' });
  await control(platform, 'failures', 'DELETE');
  if (options.crm) await control(platform, 'crm/reseed', 'POST');
  await signInWithOtp(mobile);
  if (options.crm) await refreshCrm();
  await control(platform, 'requests', 'DELETE');
  return shell;
}
