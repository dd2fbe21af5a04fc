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
import { resetChatRepositoryForTests } from './chatRepository';

const realFetch = globalThis.fetch;
export const SECRETARY_DB = 'lumo-acc-demo-agent';

/** The demo secretary by default; another demo number signs that account in. */
export async function signedInSecretary(
  platform: DevPlatform,
  mobile = '912000111',
): Promise<FakeShell> {
  restartPage();
  resetChatRepositoryForTests();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  const shell = await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  // the chat windows read the customers of service rooms, as in the application
  registerCrmNamespace();
  await initializeDataClient({ dataMode: 'real' });
  await control(platform, 'failures', 'DELETE');
  await control(platform, 'chat/reseed', 'POST', {});
  await signInWithOtp(mobile);
  await control(platform, 'requests', 'DELETE');
  return shell;
}
