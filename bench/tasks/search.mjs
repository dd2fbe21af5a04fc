// Global search in the real application: the demo secretary signed in, the account database
// seeded with 1,000,000 messages (in 1,000 rooms), 100,000 customers, 10,000 tasks and 10,000
// memos; the panel opened with Ctrl+K and a 2- and a 6-character keyword searched with Enter,
// each until the counts are shown and the first results painted on the next frame. The floor, in
// the same web view: the five LIKE statements the search's facades run (customers, messages,
// files, tasks, memos; the front end's own, bundled from its modules), through `db_query` at
// once, their first rows painted as plain text. The reference: the 6-character keyword through an FTS5 trigram table holding a copy of
// the messages' content. Prints
//   RESULT search2 ms=<ms> all=<the "全部" count>
//   RESULT plain2 ms=<ms> rows=<rows the statements answered>
//   RESULT search6 ms=<ms> all=<count>
//   RESULT plain6 ms=<ms> rows=<rows>
//   RESULT fts6 ms=<ms> rows=<rows>   (ms=-1 when the database has no FTS5 trigram tokenizer)
// or "RESULT failed <why>".
//   node search.mjs <LumoDesktop> <repository root>
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  PAINTED_SCRIPT,
  SERVICE_NUMBER,
  TENANT,
  failed,
  inPage,
  result,
  signedInApp,
  stopSession,
} from '../chat/bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const MESSAGES = 1_000_000;
const ROOMS = 1000;
const CUSTOMERS = 100_000;
const TASKS = 10_000;
const MEMOS = 10_000;
const SECRETARY_EMPLOYEE = 'emp-demo-agent';
const SECRETARY_ACCOUNT = 'acc-demo-agent';
const SHORT = '報價';
const LONG = '年度合約續簽';
const T0 = Date.UTC(2026, 9, 1, 8, 0, 0);

// one in a hundred of each kind holds the short keyword, a few the long one
const named = (plain, every) =>
  `CASE WHEN i % ${every} = 0 THEN '${SHORT}' || ${plain} WHEN i % ${every * 50} = 7 THEN '${LONG}' || ${plain} ELSE ${plain} END`;

// each statement writes the rows from..to; written in chunks, as one WebDriver request is bounded
const CHUNK = 50_000;
const SEED = [
  {
    total: ROOMS,
    sql: (upTo) => `INSERT OR REPLACE INTO chat_rooms (id, name, customer_id, tenant_id, service_number_id, status, session_status, room_type, unread_count, is_read, update_time)
          ${upTo}
          SELECT 'bench-search-room-' || i, '搜尋客戶 ' || i, 'bench-search-client-' || i, '${TENANT}', '${SERVICE_NUMBER}',
                 'completed', 'AgentStop', 'SERVICES', 0, 1, strftime('%Y-%m-%dT%H:%M:%fZ', ${T0} / 1000.0, 'unixepoch') FROM n`,
  },
  {
    total: MESSAGES,
    sql: (upTo) => `INSERT OR IGNORE INTO messages (id, room_id, tenant_id, sender_id, sender_name, content, content_type, sequence, send_time, status, source, source_type, created_at)
          ${upTo}
          SELECT 'bench-search-msg-' || i, 'bench-search-room-' || (i % ${ROOMS} + 1), '${TENANT}', 'contact-bench', '壓測客戶',
                 json_object('text', ${named(`'第 ' || i || ' 則訊息'`, 100)}), 'text', i, ${T0} + i * 1000, 'sent',
                 'customer', 'Customer', 0 FROM n`,
  },
  {
    total: CUSTOMERS,
    sql: (upTo) => `INSERT OR REPLACE INTO clients (id, name, service_number_id, joined_at, last_interaction, updated_at, is_deleted)
          ${upTo}
          SELECT 'bench-search-client-' || i, ${named(`'客戶 ' || i`, 1000)}, '${SERVICE_NUMBER}', ${T0}, ${T0}, ${T0} + i, 0 FROM n`,
  },
  {
    total: TASKS,
    sql: (upTo) => `INSERT OR REPLACE INTO tasks (id, task_number, task_name, status, task_room_id, customer_room_id, created_at, last_update_time, updated_at, is_deleted)
          ${upTo}
          SELECT 'bench-search-task-' || i, 100000 + i, ${named(`'任務 ' || i`, 100)}, 'in_progress', 'bench-search-task-' || i,
                 'bench-search-room-' || (i % ${ROOMS} + 1), ${T0}, ${T0} + i, ${T0}, 0 FROM n`,
  },
  {
    total: TASKS,
    sql: (upTo) => `INSERT OR REPLACE INTO task_members (task_id, member_id, member_name, role)
          ${upTo}
          SELECT 'bench-search-task-' || i, '${SECRETARY_EMPLOYEE}', '示範秘書', 'owner' FROM n`,
  },
  {
    total: MEMOS,
    sql: (upTo) => `INSERT OR REPLACE INTO todos (id, create_time, update_time, title, status, account_id, tenant_id)
          ${upTo}
          SELECT 'bench-search-todo-' || i, ${T0} + i, ${T0} + i, ${named(`'備忘 ' || i`, 100)}, 'Progress',
                 '${SECRETARY_ACCOUNT}', '${TENANT}' FROM n`,
  },
];

// The statements of the search's facades (customers, messages, files, tasks and memos), taken from
// the front end's own modules: bundled with its esbuild and imported here.
const STATEMENT_MODULES = `
  export { clientSearchStatement } from '@/crm/clientSearch';
  export { attachmentSearchStatement, messageSearchStatement } from '@/chat/messageSearch';
  export { taskSearchStatement } from '@/tasks/taskQueries';
  export { todoSearchStatement } from '@/todos/todoSearch';`;

async function facadeStatements() {
  const frontend = path.join(repoRoot, 'frontend');
  const bundled = execFileSync(
    path.join(frontend, 'node_modules/.bin/esbuild'),
    ['--bundle', '--format=esm', '--platform=neutral', '--tsconfig=tsconfig.app.json', '--log-level=warning'],
    { cwd: frontend, input: STATEMENT_MODULES, encoding: 'utf8' },
  );
  const found = await import(`data:text/javascript;base64,${Buffer.from(bundled).toString('base64')}`);
  // as the search runs them: the secretary's identities for the tasks, the first 20 memos
  return (text) => [
    found.clientSearchStatement(text, SERVICE_NUMBER),
    found.messageSearchStatement(text, TENANT),
    found.attachmentSearchStatement(text, TENANT),
    found.taskSearchStatement(text, TENANT, [SECRETARY_EMPLOYEE, SECRETARY_ACCOUNT]),
    found.todoSearchStatement(text, { tenantId: TENANT, accountId: SECRETARY_ACCOUNT }),
  ];
}

const INPUT = 'input[name="globalSearch"]';

// Ctrl+K, the keyword typed and Enter: until the "全部" tab has its count and a result is painted.
const SEARCH_SCRIPT = `${PAINTED_SCRIPT}
  const [keyword] = args;
  const input = document.querySelector('${INPUT}');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, keyword);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  const started = performance.now();
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  const allTab = () => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith('全部'));
  const counted = await new Promise((resolve) => {
    const check = () => {
      const tab = allTab();
      if (tab && tab.textContent !== '全部 (0)' && document.querySelector('[data-testid^="search-result-"]'))
        requestAnimationFrame(() => resolve(performance.now()));
      else requestAnimationFrame(check);
    };
    check();
  });
  return { ms: counted - started, all: Number(/\\((\\d+)\\)/.exec(allTab().textContent)[1]) };`;

const PLAIN_SCRIPT = `${PAINTED_SCRIPT}
  const [list] = args;
  document.getElementById('plain-search')?.remove();
  const started = performance.now();
  const answers = await Promise.all(list.map((s) => window.__LUMO__.invoke('db_query', s)));
  const plain = document.createElement('div');
  plain.id = 'plain-search';
  Object.assign(plain.style, { position: 'fixed', left: '0', top: '0', width: '50%', height: '100%', overflowY: 'auto', background: 'white', zIndex: 1000 });
  const counts = document.createElement('div');
  counts.textContent = answers.map((rows) => rows.length).join(' / ');
  plain.appendChild(counts);
  for (const rows of answers)
    for (const row of rows.slice(0, 10)) {
      const line = document.createElement('div');
      line.setAttribute('data-plain-result', '');
      line.textContent = row.name ?? row.task_name ?? row.title ?? row.content ?? row.id;
      plain.appendChild(line);
    }
  document.body.appendChild(plain);
  const painted_at = await painted('#plain-search [data-plain-result]');
  return { ms: painted_at - started, rows: answers.reduce((n, rows) => n + rows.length, 0) };`;

async function openPanel(app, waitFor) {
  await app.driver.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));`);
  await waitFor(() => app.driver.execute(`return !!document.querySelector('${INPUT}');`), 'the search panel', 300);
}

async function closePanel(app, waitFor) {
  await app.driver.execute(`document.querySelector('${INPUT}').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
  // the dialog's own close button when Escape did not reach it
  await app.driver.execute(`if (document.querySelector('${INPUT}')) document.querySelector('[role="dialog"] button.self-end')?.click();`);
  await waitFor(() => app.driver.execute(`return !document.querySelector('${INPUT}');`), 'the search panel closed', 300);
}

let session;
try {
  const statements = await facadeStatements();
  session = await signedInApp(appBinary, repoRoot);
  const { app, waitFor } = session;
  for (const { total, sql } of SEED)
    for (let from = 1; from <= total; from += CHUNK) {
      const to = Math.min(total, from + CHUNK - 1);
      const upTo = `WITH RECURSIVE n(i) AS (SELECT ${from} UNION ALL SELECT i + 1 FROM n WHERE i < ${to})`;
      await app.value('db_execute', { sql: sql(upTo), params: [] });
    }

  for (const [name, keyword] of [
    ['2', SHORT],
    ['6', LONG],
  ]) {
    await openPanel(app, waitFor);
    const measured = await inPage(app, waitFor, SEARCH_SCRIPT, [keyword], `the search for ${keyword}`);
    result(`search${name}`, measured);
    await closePanel(app, waitFor);
    const plain = await inPage(app, waitFor, PLAIN_SCRIPT, [statements(keyword)], `the plain statements for ${keyword}`);
    result(`plain${name}`, plain);
    await app.driver.execute(`document.getElementById('plain-search')?.remove();`);
  }

  // the reference: a trigram index over a copy of the messages' content
  let fts = { ms: -1, rows: 0 };
  try {
    await app.value('db_execute', { sql: "CREATE VIRTUAL TABLE bench_search_fts USING fts5(content, tokenize = 'trigram')", params: [] });
    const [{ top }] = await app.value('db_query', { sql: 'SELECT MAX(rowid) AS top FROM messages', params: [] });
    for (let from = 0; from <= top; from += CHUNK * 4)
      await app.value('db_execute', {
        sql: 'INSERT INTO bench_search_fts (rowid, content) SELECT rowid, content FROM messages WHERE rowid BETWEEN ? AND ?',
        params: [from, from + CHUNK * 4 - 1],
      });
    fts = await inPage(
      app,
      waitFor,
      `const started = performance.now();
       const rows = await window.__LUMO__.invoke('db_query', { sql: 'SELECT rowid FROM bench_search_fts WHERE bench_search_fts MATCH ?', params: [args[0]] });
       return { ms: performance.now() - started, rows: rows.length };`,
      [`"${LONG}"`],
      'the trigram query',
    );
  } catch (error) {
    console.error(`no trigram reference: ${error instanceof Error ? error.message : String(error)}`);
  } finally {
    await app.value('db_execute', { sql: 'DROP TABLE IF EXISTS bench_search_fts', params: [] }).catch(() => undefined);
  }
  result('fts6', fts);
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
