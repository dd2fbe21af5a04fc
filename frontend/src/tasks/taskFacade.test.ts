// The task facade against the in-process dev platform, signed in as the demo owner.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { dueEndTime } from './taskRepository';
import { memberOperations } from '@/tenant/memberOperations';
import { taskRepository } from './taskNamespace';
import { AGENT_EMPLOYEE, OWNER_DB, OWNER_EMPLOYEE, signedInOwnerWithTasks } from './testSupport';

const ASSISTANT = 'asst-assistant-demo-1';
const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const rows = (sql: string) => shell.database!.raw(sql, [], OWNER_DB);
const sent = async (operation: string) => (await requestsOf(platform, operation)).length;

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInOwnerWithTasks(platform);
}, 30000);

describe('due dates', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['Asia/Taipei', '2026-03-08T15:00:00.000Z', '2026-03-08T15:59:00.000Z'],
    ['America/New_York', '2026-03-08T15:00:00.000Z', '2026-03-09T03:59:00.000Z'],
  ])('keeps the chosen day at 23:59 in %s', (tz, chosen, expected) => {
    process.env.TZ = tz;
    // the day picked in that zone: 8 March in New York, 8 March 23:00 in Taipei
    expect(new Date(dueEndTime(Date.parse(chosen), 0)).toISOString()).toBe(expected);
  });
});

describe('the task list', { timeout: 30000 }, () => {
  it('lists the owner’s tasks without the archived one, with members and owner names', async () => {
    const tasks = await taskRepository().listTasks();
    expect(tasks.map((t) => t.taskName)).not.toContain('舊案歸檔');
    expect(tasks.map((t) => t.taskName)).not.toContain('秘書自己的任務');
    const assisted = tasks.find((t) => t.taskName === '助理協作')!;
    expect(assisted.members.map((m) => m.id).sort()).toEqual(
      [AGENT_EMPLOYEE, 'asst-assistant-demo-1', OWNER_EMPLOYEE].sort(),
    );
    const shipping = tasks.find((t) => t.taskName === '安排出貨')!;
    expect(shipping).toMatchObject({
      ownerId: AGENT_EMPLOYEE,
      ownerName: '示範秘書',
      isUrgent: true,
    });
    expect(tasks.find((t) => t.id === 'task-room-1006')?.businessId).toBe('task-room-1006');
  });
});

describe('the board’s list', { timeout: 30000 }, () => {
  it('lists the same tasks with the members of the asked ones only', async () => {
    const all = await taskRepository().listTasks();
    const board = await taskRepository().listTasks({ membersOf: ['task-room-1001'] });
    expect(board.map((t) => t.id)).toEqual(all.map((t) => t.id));
    const members = (list: typeof all, id: string) =>
      list
        .find((t) => t.id === id)!
        .members.map((m) => m.id)
        .sort();
    expect(members(board, 'task-room-1001')).toEqual(members(all, 'task-room-1001'));
    expect(members(board, 'task-room-1001').length).toBeGreaterThan(0);
    expect(board.filter((t) => t.id !== 'task-room-1001').flatMap((t) => t.members)).toEqual([]);
  });

  it('leaves out a task whose only member of the user was removed', async () => {
    rows(
      "UPDATE task_members SET member_status = 'Delete' WHERE task_id = 'task-room-1002' AND member_id = 'emp-demo-owner'",
    );
    const ids = (await taskRepository().listTasks({ membersOf: [] })).map((t) => t.id);
    expect(ids).not.toContain('task-room-1002');
    expect(ids).toContain('task-room-1001');
  });
});

describe('writes', { timeout: 30000 }, () => {
  it('creates a task with the day’s 23:59 and stores its row with the default members', async () => {
    const due = new Date(2026, 11, 24, 18, 0).getTime();
    const created = await taskRepository().createTask({
      taskName: '新任務',
      description: '說明',
      dueDate: due,
      customerRoomId: 'room-svc-active-03',
    });
    const [request] = await requestsOf(platform, 'CreateBusiness');
    expect(request?.variables?.request).toMatchObject({
      name: '新任務',
      mainRoomId: 'room-svc-active-03',
      endTime: new Date(2026, 11, 24, 23, 59, 0, 0).getTime(),
    });
    expect(
      rows(`SELECT task_name, related_chat_room_id FROM tasks WHERE id = '${created.id}'`),
    ).toEqual([{ task_name: '新任務', related_chat_room_id: 'room-svc-active-03' }]);
    expect(created.members).toEqual([
      expect.objectContaining({ id: OWNER_EMPLOYEE, role: 'owner' }),
    ]);
  });

  it('refuses a task without a related room before asking the server', async () => {
    await expect(taskRepository().createTask({ taskName: 'x' })).rejects.toThrow(
      'Business task requires a related chat room',
    );
    expect(await sent('CreateBusiness')).toBe(0);
  });

  it('refuses to archive an open task, to remove oneself or the owner: nothing is sent', async () => {
    const repo = taskRepository();
    await expect(repo.deleteTask('task-room-1001')).rejects.toThrow('任務完成後才能歸檔');
    await expect(repo.removeMember('task-room-1001', OWNER_EMPLOYEE)).rejects.toThrow(
      '不能刪除自己',
    );
    await expect(repo.removeMember('task-room-1002', AGENT_EMPLOYEE)).rejects.toThrow(
      '不能刪除所有者',
    );
    for (const op of ['DeleteBusiness', 'DeleteRoomMembers', 'UnbindAssistantFromRoom']) {
      expect(await sent(op)).toBe(0);
    }
  });

  it('archives a task the server already dissolved', async () => {
    await control(platform, 'tasks/dissolve', 'POST', { roomId: 'task-room-1003' });
    await taskRepository().deleteTask('task-room-1003');
    expect(rows("SELECT status FROM tasks WHERE id = 'task-room-1003'")).toEqual([
      { status: 'Delete' },
    ]);
    expect((await taskRepository().listTasks()).map((t) => t.id)).not.toContain('task-room-1003');
  });

  it('completes through CompleteBusiness and reopens with status "Progress"', async () => {
    const repo = taskRepository();
    await repo.completeTask('task-room-1001');
    expect((await repo.getTask('task-room-1001'))?.status).toBe('completed');
    await repo.updateTask('task-room-1001', { status: 'in_progress' });
    const [update] = await requestsOf(platform, 'UpdateBusiness');
    expect(update?.variables?.request).toEqual({ id: 'BIZ-1001', status: 'Progress' });
    expect(await repo.getTask('task-room-1001')).toMatchObject({
      status: 'in_progress',
      completedAt: undefined,
    });
  });

  it('finds the business id through the task room when the row has none', async () => {
    await shell.database!.raw(
      "UPDATE tasks SET business_id = NULL WHERE id = 'task-room-1001'",
      [],
      OWNER_DB,
    );
    await taskRepository().completeTask('task-room-1001');
    const [complete] = await requestsOf(platform, 'CompleteBusiness');
    expect(complete?.variables).toEqual({ completeBusinessId: 'BIZ-1001' });
    expect(rows("SELECT business_id FROM tasks WHERE id = 'task-room-1001'")).toEqual([
      { business_id: 'BIZ-1001' },
    ]);
  });

  it('treats a refused assistant bind as done when the reloaded members hold it', async () => {
    // the server holds the bind already (an earlier attempt whose answer was lost), and refuses
    // the repeated one
    const first = await memberOperations.bindAssistantToRoom('task-room-1001', [
      'assistant-demo-1',
    ]);
    expect(first.success).toBe(true);
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'BindAssistantToRoom',
      times: 1,
    });
    const task = await taskRepository().addMembers('task-room-1001', [
      { id: ASSISTANT, name: '示範助理', role: 'member' },
    ]);
    expect(await sent('BindAssistantToRoom')).toBe(2);
    expect(task?.members.map((m) => m.id)).toContain(ASSISTANT);
  });

  it('keeps members the server dropped as removed', async () => {
    const task = await taskRepository().removeMember('task-room-1001', AGENT_EMPLOYEE);
    expect(task?.members.find((m) => m.id === AGENT_EMPLOYEE)?.status).toBe('Delete');
    expect(await sent('DeleteRoomMembers')).toBe(1);
  });

  it('sends in a task room as a SendMessage and shows it as the preview', async () => {
    const repo = taskRepository();
    await repo.sendMessage({ taskId: 'task-room-1005', text: '進度如何？' });
    const [send] = await requestsOf(platform, 'SendMessage');
    expect(send?.variables?.request).toMatchObject({ roomId: 'task-room-1005' });
    expect(await repo.getTask('task-room-1005')).toMatchObject({
      lastMessage: '進度如何？',
      unreadCount: 0,
    });
  });

  it('pages a task room fetched from the server, oldest first', async () => {
    const first = await taskRepository().listMessages('task-room-1001');
    expect(first.total).toBe(100);
    expect(first.messages).toHaveLength(20);
    expect(first.hasMore).toBe(true);
    expect(first.messages[0]!.createdAt < first.messages[19]!.createdAt).toBe(true);
  });

  it('transfers the owner to a live person only', async () => {
    const repo = taskRepository();
    await expect(repo.transferOwner('task-room-1007', 'asst-assistant-demo-1')).rejects.toThrow(
      '只能轉移給有效內部成員',
    );
    const task = await repo.transferOwner('task-room-1007', AGENT_EMPLOYEE);
    expect(task).toMatchObject({ ownerId: AGENT_EMPLOYEE, ownerName: '示範秘書' });
    expect(task?.members.find((m) => m.id === OWNER_EMPLOYEE)?.role).toBe('member');
    expect(await sent('TransferRoomOwner')).toBe(1);
  });
});
