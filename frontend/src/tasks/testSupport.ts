// Shared set-up of the task tests against the in-process dev platform: the seeded tasks, the
// demo owner signed in and the task tables filled by a full task refresh.
import { signedInSecretary } from '@/chat/testSupport';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { refreshSessionTasks } from '@/sync/taskJobServer';
import { resetTaskRepositoryForTests } from './taskNamespace';

export const OWNER_DB = 'lumo-acc-demo-owner';
export const OWNER_MOBILE = '912345678';
export const OWNER_EMPLOYEE = 'emp-demo-owner';
export const AGENT_EMPLOYEE = 'emp-demo-agent';

export async function signedInOwnerWithTasks(platform: DevPlatform): Promise<FakeShell> {
  resetTaskRepositoryForTests();
  await control(platform, 'tasks/reseed', 'POST', {});
  const shell = await signedInSecretary(platform, OWNER_MOBILE);
  await refreshSessionTasks({ forceFullSync: true });
  await control(platform, 'requests', 'DELETE');
  return shell;
}
