// The first paint of the task board and of the memo list in the real application: the demo
// secretary signed in, 5,000 tasks (20 members and 50 messages each) and 10,000 memos written
// straight into the account database; from the route's change to the frame after the first
// seeded card is painted. The floors, in the same web view: a bare query of the same tasks (of
// the same memos) painted as a plain list. Prints
//   RESULT board ms=<ms>
//   RESULT plainTasks ms=<ms> rows=<n>
//   RESULT memos ms=<ms>
//   RESULT plainMemos ms=<ms> rows=<n>
// or "RESULT failed <why>".
//   node board.mjs <LumoDesktop> <repository root>
import { PAINTED_SCRIPT, TENANT, failed, inPage, result, signedInApp, stopSession } from '../chat/bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const TASKS = 5000;
const MEMBERS = 20;
const MESSAGES = 50;
const MEMOS = 10_000;
const SECRETARY_EMPLOYEE = 'emp-demo-agent';
const SECRETARY_ACCOUNT = 'acc-demo-agent';
const T0 = Date.UTC(2026, 9, 1, 8, 0, 0);
const upTo = (n) => `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${n})`;

const SEED = [
  `INSERT OR REPLACE INTO tasks (id, task_number, task_name, status, due_date, task_room_id, customer_name, owner_id, owner_name, created_at, last_update_time, updated_at, last_message, is_deleted)
   ${upTo(TASKS)} SELECT 'bench-task-' || i, 200000 + i, '壓測任務 ' || i, 'in_progress', ${T0} + i * 3600000, 'bench-task-' || i,
          '壓測客戶 ' || i, '${SECRETARY_EMPLOYEE}', '示範秘書', ${T0}, ${T0} + i, ${T0}, '第 ${MESSAGES} 則進度', 0 FROM n`,
  `INSERT OR REPLACE INTO task_members (task_id, member_id, member_name, role)
   ${upTo(TASKS * MEMBERS)} SELECT 'bench-task-' || ((i - 1) / ${MEMBERS} + 1),
          CASE WHEN (i - 1) % ${MEMBERS} = 0 THEN '${SECRETARY_EMPLOYEE}' ELSE 'bench-member-' || ((i - 1) % ${MEMBERS}) END,
          '成員 ' || ((i - 1) % ${MEMBERS}), CASE WHEN (i - 1) % ${MEMBERS} = 0 THEN 'owner' ELSE 'member' END FROM n`,
  `INSERT OR REPLACE INTO task_messages (id, task_id, content, message_type, sender_id, sender_name, created_at)
   ${upTo(TASKS * MESSAGES)} SELECT 'bench-task-msg-' || i, 'bench-task-' || ((i - 1) / ${MESSAGES} + 1),
          '第 ' || ((i - 1) % ${MESSAGES} + 1) || ' 則進度', 'text', '${SECRETARY_EMPLOYEE}', '示範秘書', ${T0} + i FROM n`,
  `INSERT OR REPLACE INTO todos (id, create_time, update_time, title, status, account_id, tenant_id)
   ${upTo(MEMOS)} SELECT 'bench-todo-' || i, ${T0} + i, ${T0} + i, '壓測備忘 ' || i, 'Progress', '${SECRETARY_ACCOUNT}', '${TENANT}' FROM n`,
];

// the route changes; the frame after the first card matching `selector` is painted
const ROUTE_SCRIPT = `${PAINTED_SCRIPT}
  const [hash, selector] = args;
  const started = performance.now();
  location.hash = hash;
  return { ms: (await painted(selector)) - started };`;

// the bare query's rows as a plain list over the page
const PLAIN_SCRIPT = `${PAINTED_SCRIPT}
  const [sql, params, field] = args;
  document.getElementById('plain-list')?.remove();
  const started = performance.now();
  const rows = await window.__LUMO__.invoke('db_query', { sql, params });
  const plain = document.createElement('div');
  plain.id = 'plain-list';
  Object.assign(plain.style, { position: 'fixed', left: '0', top: '0', width: '40%', height: '100%', overflowY: 'auto', background: 'white', zIndex: 1000 });
  for (const row of rows) {
    const line = document.createElement('div');
    line.setAttribute('data-plain-row', '');
    line.textContent = row[field];
    plain.appendChild(line);
  }
  document.body.appendChild(plain);
  const at = await painted('#plain-list [data-plain-row]');
  plain.remove();
  return { ms: at - started, rows: rows.length };`;

let session;
try {
  session = await signedInApp(appBinary, repoRoot);
  const { app, waitFor } = session;
  for (const sql of SEED) await app.value('db_execute', { sql, params: [] });

  result(
    'board',
    await inPage(app, waitFor, ROUTE_SCRIPT, ['#/tasks', '[data-testid="task-card"][data-task-id^="bench-task-"]'], 'the task board'),
  );
  result(
    'plainTasks',
    await inPage(
      app,
      waitFor,
      PLAIN_SCRIPT,
      ["SELECT * FROM tasks WHERE is_deleted = 0 AND status != 'Delete' ORDER BY last_update_time DESC", [], 'task_name'],
      'the plain tasks',
    ),
  );
  await app.driver.execute(`location.hash = '#/messages';`);
  await waitFor(() => app.driver.execute(`return !document.querySelector('[data-testid="task-card"]');`), 'the board left', 300);
  result(
    'memos',
    await inPage(app, waitFor, ROUTE_SCRIPT, ['#/todos', '[data-testid="todo-card"][data-todo-id^="bench-todo-"]'], 'the memo list'),
  );
  result(
    'plainMemos',
    await inPage(
      app,
      waitFor,
      PLAIN_SCRIPT,
      [
        'SELECT * FROM todos WHERE tenant_id = ? AND account_id = ? AND delete_time IS NULL ORDER BY create_time DESC',
        [TENANT, SECRETARY_ACCOUNT],
        'title',
      ],
      'the plain memos',
    ),
  );
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
