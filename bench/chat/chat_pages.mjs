// A room's message pages in the real application: the demo secretary signed in, a processed room
// with 50,000 messages that only the account database holds (written straight into it); the room
// opened from the processed tab until its newest message is painted (the first local page), then
// its list scrolled to the top 50 times, each time until rows of the page before are painted.
// The floor, in the same web view: `db_query` of the same 51 pages of 50 on (room_id, send_time).
// Prints
//   RESULT first ms=<the first page>       RESULT back ms=<the 50 pages back>
//   RESULT query_first ms=<...>            RESULT query_back ms=<...>
// or "RESULT failed <why>".
//   node chat_pages.mjs <LumoDesktop> <repository root>
import {
  PAINTED_SCRIPT,
  SERVICE_NUMBER,
  TENANT,
  failed,
  inPage,
  result,
  seedHistory,
  signedInApp,
  stopSession,
} from './bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const ROOM = 'bench-history-room';
const TOTAL = 50000;
const PAGE = 50;
const PAGES_BACK = 50;
const FIRST_TIME = Date.UTC(2026, 10, 1, 8, 0, 0);
const ROW = `[data-testid="room-list"] [data-room-id="${ROOM}"]`;
const LIST = `[data-testid="chat-window"][data-room-id="${ROOM}"] [data-testid="message-list"]`;

let session;
try {
  session = await signedInApp(appBinary, repoRoot);
  const { app, waitFor } = session;
  await app.value('db_execute', {
    sql: `INSERT OR REPLACE INTO chat_rooms (id, name, customer_id, tenant_id, service_number_id, last_message, time, update_time, status, session_status, room_type)
          VALUES ('${ROOM}', '長歷史本機客戶', 'bench-history-customer', '${TENANT}', '${SERVICE_NUMBER}', json_object('text', '第 ${TOTAL} 則訊息'),
                  strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 'completed', 'AgentStop', 'SERVICES')`,
    params: [],
  });
  await seedHistory(app, ROOM, TOTAL, FIRST_TIME);
  await app.driver.execute(`document.querySelector('[data-testid="room-list-pane"] [data-tab="done"]').click();
    window.dispatchEvent(new Event('lumo:data-sync-complete'));`);
  await waitFor(() => app.driver.execute(`return !!document.querySelector('${ROW}');`), 'the room row', 600);

  const first = await inPage(
    app,
    waitFor,
    `${PAINTED_SCRIPT}
     const started = performance.now();
     document.querySelector('${ROW}').click();
     return (await painted('${LIST} [data-row-id="${ROOM}-msg-${TOTAL}"]')) - started;`,
    [],
    'the first page',
  );
  result('first', { ms: first });

  // the initial scroll to the newest message settles first (not measured)
  await new Promise((resolve) => setTimeout(resolve, 1500));
  // A page has landed once the list, keeping its place, shows rows older than the oldest before.
  const back = await inPage(
    app,
    waitFor,
    `const list = document.querySelector('${LIST}');
     const prefix = '${ROOM}-msg-';
     const shownBelow = (oldest) =>
       [...list.querySelectorAll('[data-row-id^="' + prefix + '"]')].some(
         (row) => Number(row.getAttribute('data-row-id').slice(prefix.length)) < oldest);
     const landed = (oldest) =>
       new Promise((resolve, reject) => {
         const given = performance.now();
         const check = () => {
           if (shownBelow(oldest)) requestAnimationFrame(() => resolve());
           else if (performance.now() - given > 30000) reject(new Error('no page older than ' + oldest));
           else requestAnimationFrame(check);
         };
         check();
       });
     const started = performance.now();
     for (let page = 1; page <= ${PAGES_BACK}; page += 1) {
       const oldest = ${TOTAL - PAGE + 1} - (page - 1) * ${PAGE};
       list.scrollTop = 0;
       await landed(oldest);
     }
     return performance.now() - started;`,
    [],
    'the pages back',
    3000,
  );
  result('back', { ms: back });

  const [queryFirst, queryBack] = await inPage(
    app,
    waitFor,
    `const query = (sql, params) => window.__LUMO__.invoke('db_query', { sql, params });
     const started = performance.now();
     let rows = await query("SELECT * FROM messages WHERE room_id = '${ROOM}' ORDER BY send_time DESC LIMIT ${PAGE}", []);
     const firstPage = performance.now() - started;
     const backStarted = performance.now();
     for (let page = 1; page <= ${PAGES_BACK}; page += 1) {
       rows = await query("SELECT * FROM messages WHERE room_id = '${ROOM}' AND send_time < ? ORDER BY send_time DESC LIMIT ${PAGE}", [rows[rows.length - 1].send_time]);
     }
     if (rows.length !== ${PAGE}) throw new Error('a page of ' + rows.length + ' rows');
     return [firstPage, performance.now() - backStarted];`,
    [],
    'the queried pages',
  );
  result('query_first', { ms: queryFirst });
  result('query_back', { ms: queryBack });
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
