// The task job's full run against the in-process dev platform, signed in as the demo owner: it
// replaces the tasks stored when it began, and keeps those written while it waited for the server.
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { getDbClient } from '@/db/dbLayer';
import type { FakeShell } from '@/test/fakeShell';
import { taskRepository } from '@/tasks/taskNamespace';
import {
  AGENT_EMPLOYEE,
  OWNER_DB,
  OWNER_EMPLOYEE,
  signedInOwnerWithTasks,
} from '@/tasks/testSupport';
import { syncTasks, type TaskJobServer } from './taskJobs';
import { taskJobServer } from './taskJobServer';

const devPlatform = withDevPlatform();
let shell: FakeShell;
const rows = (sql: string) => shell.database!.raw(sql, [], OWNER_DB);
const idsOf = (sql: string) => rows(sql).map((row) => row.id);

beforeEach(async () => {
  shell = await signedInOwnerWithTasks(devPlatform());
}, 30000);

/** A task row and the owner's membership written straight into the database. */
async function writeLocalTask(id: string): Promise<void> {
  const db = await getDbClient();
  await db.executeBatch([
    {
      sql: "INSERT INTO tasks (id, task_number, task_name, status, task_room_id, owner_id, created_at, last_update_time, updated_at, is_deleted) VALUES (?, 990001, ?, 'in_progress', ?, ?, 1, 1, 1, 0)",
      params: [id, `本機任務 ${id}`, id, OWNER_EMPLOYEE],
    },
    {
      sql: "INSERT INTO task_members (task_id, member_id, member_name, role) VALUES (?, ?, '示範老闆', 'owner')",
      params: [id, OWNER_EMPLOYEE],
    },
  ]);
}

/** The job's server, with `during` run once inside the named read, after the server answered. */
function serverWith(
  read: 'listPage' | 'listRoomMembers',
  during: () => Promise<unknown>,
): TaskJobServer {
  let ran = false;
  const once = async <T>(answer: T): Promise<T> => {
    if (!ran) {
      ran = true;
      await during();
    }
    return answer;
  };
  return {
    ...taskJobServer,
    [read]: async (request: never) =>
      once(await (taskJobServer[read] as (r: never) => Promise<unknown>)(request)),
  };
}

describe('a full run', { timeout: 30000 }, () => {
  it.each(['listPage', 'listRoomMembers'] as const)(
    'keeps a task written while it waited in %s, with its members, on the board’s list',
    async (read) => {
      const db = await getDbClient();
      await syncTasks(
        db,
        serverWith(read, () => writeLocalTask('local-during-run')),
        {
          forceFullSync: true,
        },
      );
      expect(idsOf("SELECT id FROM tasks WHERE id = 'local-during-run'")).toEqual([
        'local-during-run',
      ]);
      expect(rows("SELECT member_id FROM task_members WHERE task_id = 'local-during-run'")).toEqual(
        [{ member_id: OWNER_EMPLOYEE }],
      );
      const listed = await taskRepository().listTasks();
      expect(listed.map((task) => task.id)).toContain('local-during-run');
    },
  );

  it('keeps a task created through the facade while it waited for the server', async () => {
    const db = await getDbClient();
    let createdId = '';
    await syncTasks(
      db,
      serverWith('listPage', async () => {
        createdId = (
          await taskRepository().createTask({
            taskName: '同步中建立',
            customerRoomId: 'room-svc-active-03',
          })
        ).id;
      }),
      { forceFullSync: true },
    );
    expect(createdId).not.toBe('');
    expect(idsOf(`SELECT id FROM tasks WHERE id = '${createdId}'`)).toEqual([createdId]);
    expect((await taskRepository().listTasks()).map((task) => task.id)).toContain(createdId);
  });

  it('drops a task stored before it began that the server no longer lists, and its members', async () => {
    await writeLocalTask('local-before-run');
    const before = idsOf('SELECT id FROM tasks ORDER BY id');
    const db = await getDbClient();
    await syncTasks(db, taskJobServer, { forceFullSync: true });
    expect(idsOf("SELECT id FROM tasks WHERE id = 'local-before-run'")).toEqual([]);
    expect(rows("SELECT member_id FROM task_members WHERE task_id = 'local-before-run'")).toEqual(
      [],
    );
    // the server's tasks are written again, and every member row belongs to a stored task
    expect(idsOf('SELECT id FROM tasks ORDER BY id')).toEqual(
      before.filter((id) => id !== 'local-before-run'),
    );
    expect(
      rows('SELECT task_id FROM task_members WHERE task_id NOT IN (SELECT id FROM tasks)'),
    ).toEqual([]);
    expect(
      rows(`SELECT COUNT(*) AS n FROM task_members WHERE member_id = '${AGENT_EMPLOYEE}'`),
    ).not.toEqual([{ n: 0 }]);
  });
});
