// Shared set-up of the task tests: a task record with plain defaults, and against the in-process
// dev platform the seeded tasks, the demo owner signed in and the task tables filled by a full
// task refresh.
import { signedInSecretary } from '@/chat/testSupport';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { refreshSessionTasks } from '@/sync/taskJobServer';
import { resetTaskRepositoryForTests } from './taskNamespace';
import type { TaskRecord } from './taskTypes';

export const OWNER_DB = 'lumo-acc-demo-owner';
export const OWNER_MOBILE = '912345678';
export const OWNER_EMPLOYEE = 'emp-demo-owner';
export const AGENT_EMPLOYEE = 'emp-demo-agent';

/** An open task named after its id, with no members or messages; `fields` replace the rest. */
export const taskRecord = (id: string, fields: Partial<TaskRecord> = {}): TaskRecord =>
  ({
    id,
    taskNumber: 1,
    taskName: id,
    description: '',
    businessId: id,
    taskRoomId: id,
    status: 'in_progress',
    isPinned: false,
    isUrgent: false,
    createdAt: 0,
    lastUpdateTime: 0,
    unreadCount: 0,
    members: [],
    messages: [],
    ...fields,
  }) as TaskRecord;

export async function signedInOwnerWithTasks(platform: DevPlatform): Promise<FakeShell> {
  resetTaskRepositoryForTests();
  await control(platform, 'tasks/reseed', 'POST', {});
  const shell = await signedInSecretary(platform, OWNER_MOBILE);
  await refreshSessionTasks({ forceFullSync: true });
  await control(platform, 'requests', 'DELETE');
  return shell;
}
