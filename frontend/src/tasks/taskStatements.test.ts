// The task statements on a schema database: the customer name chain, numbers, pins, members,
// the tenant guard and literal search text.
import { beforeEach, describe, expect, it } from 'vitest';
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import { TASK_TENANT_KEY } from './taskQueries';
import {
  removeMemberStatement,
  TaskStatements,
  taskRecordStatement,
  togglePinStatement,
  type TaskRowInput,
} from './taskStatements';

let shell: FakeShell;
let db: DbClient;
let tenant: string | null;
let statements: TaskStatements;
const rows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-1');

beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  await getDbClient('acc-1');
  db = getAccountDb('acc-1');
  tenant = 't1';
  statements = new TaskStatements(
    () => Promise.resolve(db),
    () => tenant,
  );
});

function task(id: string, fields: Partial<TaskRowInput> = {}): TaskRowInput {
  return {
    id,
    taskNumber: 1,
    taskName: `任務 ${id}`,
    description: '',
    status: 'in_progress',
    taskRoomId: id,
    isPinned: false,
    isUrgent: false,
    createdAt: 1,
    lastUpdateTime: 1,
    unreadCount: 0,
    customerRoomId: 'room-c',
    ...fields,
  };
}

const insert = (...tasks: TaskRowInput[]) =>
  db.executeBatch(tasks.map((t) => taskRecordStatement(t, 1)));

describe('the customer name chain', () => {
  const cases: Array<[string, string[], string | undefined]> = [
    ['its own name first', ['own', 'client', 'chatRoom'], '自己的名字'],
    ['a live client alias before its name', ['client'], '客戶別名'],
    ['a deleted client is skipped for the contact', ['deletedClient', 'contact'], '聯絡人別名'],
    ['the chat room name', ['chatRoom'], '聊天室名稱'],
    ['the rooms row last', ['room'], '房間名稱'],
    ['nothing known', [], undefined],
  ];
  const seeds: Record<string, string> = {
    client:
      "INSERT INTO clients (id, name, alias, service_number_id, joined_at, last_interaction, chat_room_id) VALUES ('cl', '客戶', '客戶別名', 'sn', 1, 1, 'room-c')",
    deletedClient:
      "INSERT INTO clients (id, name, alias, service_number_id, joined_at, last_interaction, chat_room_id, is_deleted) VALUES ('cl2', '已刪', '已刪別名', 'sn', 1, 1, 'room-c', 1)",
    contact:
      "INSERT INTO contacts (id, name, alias, room_id) VALUES ('ct', '聯絡人', '聯絡人別名', 'room-c')",
    chatRoom:
      "INSERT INTO chat_rooms (id, name, status, room_type) VALUES ('room-c', '聊天室名稱', 'serving', 'SERVICES')",
    room: "INSERT INTO rooms (id, name) VALUES ('room-c', '房間名稱')",
  };
  it.each(cases)('%s', async (_name, seeded, expected) => {
    for (const key of seeded) if (seeds[key]) await db.execute(seeds[key]);
    await insert(task('t', { customerName: seeded.includes('own') ? '自己的名字' : '' }));
    expect((await statements.getTask('t'))?.customerName || undefined).toBe(expected);
  });
});

describe('numbers, pins and members', () => {
  it('numbers the first local task 1001, then the highest plus one', async () => {
    expect(await statements.nextTaskNumber()).toBe(1001);
    await insert(task('a', { taskNumber: 1042 }));
    expect(await statements.nextTaskNumber()).toBe(1043);
  });

  it('flips a NULL pin to pinned', async () => {
    await insert(task('p'));
    await db.execute('UPDATE tasks SET is_pinned = NULL');
    await db.executeBatch([togglePinStatement('p', 2)]);
    expect(rows('SELECT is_pinned FROM tasks')).toEqual([{ is_pinned: 1 }]);
  });

  it('never marks the owner removed', async () => {
    await insert(task('m'));
    await db.execute(
      "INSERT INTO task_members (task_id, member_id, member_name, role) VALUES ('m', 'boss', 'B', 'owner'), ('m', 'x', 'X', 'member')",
    );
    await db.executeBatch([removeMemberStatement('m', 'boss'), removeMemberStatement('m', 'x')]);
    expect(rows('SELECT member_id, member_status FROM task_members ORDER BY member_id')).toEqual([
      { member_id: 'boss', member_status: null },
      { member_id: 'x', member_status: 'Delete' },
    ]);
  });
});

describe('reads', () => {
  it('lists pinned first, then newest; archived rows stay in the query', async () => {
    await insert(
      task('old', { lastUpdateTime: 1 }),
      task('new', { lastUpdateTime: 5 }),
      task('pin', { lastUpdateTime: 0, isPinned: true }),
      task('arch', { lastUpdateTime: 9, status: 'Delete' }),
    );
    expect((await statements.listTasks()).map((t) => t.id)).toEqual(['pin', 'arch', 'new', 'old']);
  });

  it('shows the newest stored message of a task without a preview, never over a preview', async () => {
    await insert(task('bare'), task('previewed', { lastMessage: '已存的預覽' }));
    await db.executeBatch(
      [
        ['bare', 'm1', '較早', 10],
        ['bare', 'm2', '最新', 30],
        ['bare', 'm3', '中間', 20],
        ['previewed', 'm4', '訊息', 40],
      ].map(([taskId, id, content, at]) => ({
        sql: 'INSERT INTO task_messages (id, task_id, content, created_at) VALUES (?, ?, ?, ?)',
        params: [id, taskId, content, at],
      })),
    );
    const shown = new Map((await statements.listTasks()).map((t) => [t.id, t.lastMessage]));
    expect(Object.fromEntries(shown)).toEqual({ bare: '最新', previewed: '已存的預覽' });
  });

  it('takes %, _ and \\ in search text literally', async () => {
    await insert(
      task('pct', { taskName: '折扣 100% 確認' }),
      task('other', { taskName: '折扣 1000 確認' }),
      task('us', { taskName: 'a_b' }),
      task('bs', { taskName: 'c\\d' }),
    );
    const ids = async (text: string) => (await statements.searchTasks(text)).map((t) => t.id);
    expect(await ids('0%')).toEqual(['pct']);
    expect(await ids('_')).toEqual(['us']);
    expect(await ids('\\')).toEqual(['bs']);
    expect(await ids('  ')).toEqual([]);
  });

  it('shows nothing while the tasks belong to another tenant, and local-only tasks always', async () => {
    await insert(task('a', { unreadCount: 3 }), task('b', { unreadCount: 2, status: 'Delete' }));
    expect(await statements.unreadTotal()).toBe(3);
    await db.execute("INSERT INTO user_config (key, value) VALUES (?, 't1')", [TASK_TENANT_KEY]);
    expect((await statements.listTasks()).length).toBe(2);
    tenant = 't2';
    expect(await statements.listTasks()).toEqual([]);
    expect(await statements.getTask('a')).toBeNull();
    expect(await statements.unreadTotal()).toBe(0);
  });
});
