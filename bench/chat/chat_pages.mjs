// A room's message pages in the real application: the demo secretary signed in, a processed room
// with 50,000 messages (LUMO_BENCH_MESSAGES) that only the account database holds (written straight into it); the room
// opened from the processed tab (the first local page), then its list scrolled to the top 50
// times, each time until rows of the page before are in it. Each page is timed as the app reads
// it: from the list's request to the page in the chat store (the message loaders' user-timing
// marks, chat/pageTiming.ts), with the chat facade's local read, the IPC, the mapping and the
// store update inside. Beside it, as counters: from the row's click to the frame after the newest
// message is painted, and for the older pages from each scroll reaching the list to its rows in it.
// The floors, in the same web view: `db_query` of the same 51 pages of 50 on (room_id, send_time);
// and a bare page that runs the application's own page query and paints the rows as plain rows,
// the first page to the frame after its newest row, the older pages put in one after another.
// LUMO_BENCH_MESSAGES sets the room's message count. Prints
//   RESULT first ms=<the first page's read> paint=<from the click to the frame after its paint>
//     window=<from the click to the frame after the window, messages or not, is in the page>
//   RESULT back ms=<the 50 older pages' reads> rows=<scroll to rows, and the last frame> wall=<...>
//   RESULT query_first ms=<...>            RESULT query_back ms=<...>
//   RESULT plain_first ms=<query to the frame after the plain rows>   RESULT plain_back ms=<...>
// or "RESULT failed <why>".
//   node chat_pages.mjs <LumoDesktop> <repository root>
import {
  PAINTED_SCRIPT,
  SERVICE_NUMBER,
  TENANT,
  failed,
  inPage,
  positiveFromEnv,
  result,
  seedHistory,
  signedInApp,
  stopSession,
} from './bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const ROOM = 'bench-history-room';
/** Messages written (LUMO_BENCH_MESSAGES, 50,000 unless set). */
const TOTAL = positiveFromEnv('LUMO_BENCH_MESSAGES', 50000);
const PAGE = 50;
const PAGES_BACK = 50;
const FIRST_TIME = Date.UTC(2026, 10, 1, 8, 0, 0);
const ROW = `[data-testid="room-list"] [data-room-id="${ROOM}"]`;
const LIST = `[data-testid="chat-window"][data-room-id="${ROOM}"] [data-testid="message-list"]`;
/**
 * The application's query of a room's page (chat/messageStore.ts), attachment and all: the newest,
 * or with `below` the page under a sequence.
 */
const pageSql = (below) => `SELECT *, (SELECT json_object('media_type', a.media_type, 'file_name', a.file_name, 'file_size', a.file_size, 'file_url', a.file_url, 'width', a.width, 'height', a.height, 'duration', a.duration, 'extra', a.extra) FROM message_attachments a WHERE a.message_id = messages.id ORDER BY a.id DESC LIMIT 1) AS attachment_row FROM messages WHERE room_id = ? AND COALESCE(is_deleted, 0) = 0 AND (? IS NULL OR tenant_id = ?)${below} ORDER BY COALESCE(sequence, send_time) DESC LIMIT ?`;
/** The script text of `pageRead()`: the room's latest page read, its request and its store update. */
const PAGE_READ_SCRIPT = `
  const pageRead = () => {
    const [asked] = performance.getEntriesByName('lumo:chat-page-requested');
    const [stored] = performance.getEntriesByName('lumo:chat-page-stored');
    if (!asked || !stored || asked.detail !== '${ROOM}' || stored.detail !== '${ROOM}' || stored.startTime < asked.startTime)
      throw new Error('no page read of the room marked');
    return { asked: asked.startTime, stored: stored.startTime };
  };`;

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
    `${PAINTED_SCRIPT}${PAGE_READ_SCRIPT}
     const started = performance.now();
     document.querySelector('${ROW}').click();
     // the window itself, before its messages: its mount and first paint
     const windowShown = painted('[data-testid="chat-window"][data-room-id="${ROOM}"]');
     const paint = (await painted('${LIST} [data-row-id="${ROOM}-msg-${TOTAL}"]')) - started;
     const shown = (await windowShown) - started;
     const read = pageRead();
     if (read.asked < started) throw new Error('the first page was asked before the click');
     return [read.stored - read.asked, paint, shown];`,
    [],
    'the first page',
  );
  result('first', { ms: first[0], paint: first[1], window: first[2] });

  // the initial scroll to the newest message settles first (not measured)
  await new Promise((resolve) => setTimeout(resolve, 1500));
  // Each page: the list scrolled to its top, then the next scroll at once when the list shows rows
  // older than the oldest before, seen right after the update that put them in (a mutation
  // observer of rows added or showing another message). The page's read: from its request to its
  // store update (the marks, newer than the previous page's). `rows`: from the scroll event
  // reaching the list (its handler asks for the page) to those rows in the list, and the frame
  // after the last page. The frame a scroll waits for before the browser dispatches its event is
  // in `wall` alone, from the first scroll to the frame after the last page.
  const [back, rows, wall] = await inPage(
    app,
    waitFor,
    `${PAGE_READ_SCRIPT}
     const list = document.querySelector('${LIST}');
     const prefix = '${ROOM}-msg-';
     const shownBelow = (oldest) =>
       [...list.querySelectorAll('[data-row-id^="' + prefix + '"]')].some(
         (row) => Number(row.getAttribute('data-row-id').slice(prefix.length)) < oldest);
     let scrolledAt = null;
     const onScroll = (event) => {
       if (event.target === list && scrolledAt === null) scrolledAt = performance.now();
     };
     document.addEventListener('scroll', onScroll, true);
     const landed = (oldest) =>
       new Promise((resolve, reject) => {
         const timer = setTimeout(() => {
           observer.disconnect();
           reject(new Error('no page older than ' + oldest));
         }, 30000);
         const observer = new MutationObserver(() => {
           if (!shownBelow(oldest)) return;
           const at = performance.now();
           observer.disconnect();
           clearTimeout(timer);
           if (scrolledAt === null) reject(new Error('rows older than ' + oldest + ' before the scroll'));
           else resolve(at - scrolledAt);
         });
         // a row element can show another message: its id changes, no element is added
         observer.observe(list, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-row-id'] });
       });
     let loading = 0;
     let reading = 0;
     let previous = pageRead();
     const started = performance.now();
     try {
       for (let page = 1; page <= ${PAGES_BACK}; page += 1) {
         const oldest = ${TOTAL - PAGE + 1} - (page - 1) * ${PAGE};
         if (shownBelow(oldest)) throw new Error('rows older than ' + oldest + ' before the scroll');
         scrolledAt = null;
         const shown = landed(oldest);
         list.scrollTop = 0;
         loading += await shown;
         const read = pageRead();
         if (read.asked <= previous.stored) throw new Error('page ' + page + ' was not marked');
         reading += read.stored - read.asked;
         previous = read;
       }
     } finally {
       document.removeEventListener('scroll', onScroll, true);
     }
     const beforePaint = performance.now();
     await new Promise((resolve) => requestAnimationFrame(() => resolve()));
     const painted = performance.now();
     return [reading, loading + (painted - beforePaint), painted - started];`,
    [],
    'the pages back',
    3000,
  );
  result('back', { ms: back, rows, wall });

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

  // The bare page in the same web view: the application's own page query, its rows painted as
  // plain rows over the list. The first page to the frame after its newest row is in place; then
  // each older page (the query below the oldest sequence shown) put above the rows before, one
  // after another, and the frame after the last: the 50 pages together.
  const [plainFirst, plainBack] = await inPage(
    app,
    waitFor,
    `${PAINTED_SCRIPT}
     const [pageSql, olderSql] = args;
     const query = (sql, params) => window.__LUMO__.invoke('db_query', { sql, params });
     const list = document.querySelector('${LIST}');
     const box = list.getBoundingClientRect();
     const plain = document.createElement('div');
     plain.id = 'plain-messages';
     Object.assign(plain.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px', height: box.height + 'px', overflowY: 'auto', background: 'white', zIndex: 1000 });
     document.body.appendChild(plain);
     const rowsOf = (page) => {
       const fragment = document.createDocumentFragment();
       for (const message of [...page].reverse()) {
         const row = document.createElement('div');
         row.setAttribute('data-plain-message', message.id);
         row.textContent = message.sender_name + ' ' + message.send_time + ' ' + message.content;
         fragment.appendChild(row);
       }
       return fragment;
     };
     const started = performance.now();
     let page = await query(pageSql, ['${ROOM}', '${TENANT}', '${TENANT}', ${PAGE}]);
     plain.appendChild(rowsOf(page));
     plain.scrollTop = plain.scrollHeight;
     const first = (await painted('#plain-messages [data-plain-message="${ROOM}-msg-${TOTAL}"]')) - started;
     const backStarted = performance.now();
     for (let n = 1; n <= ${PAGES_BACK}; n += 1) {
       const oldest = page[page.length - 1];
       page = await query(olderSql, ['${ROOM}', '${TENANT}', '${TENANT}', oldest.sequence, ${PAGE}]);
       plain.insertBefore(rowsOf(page), plain.firstChild);
     }
     // as the application's way: its rows in, and the frame after the last page
     await new Promise((resolve) => requestAnimationFrame(() => resolve()));
     const back = performance.now() - backStarted;
     plain.remove();
     if (page.length !== ${PAGE}) throw new Error('a page of ' + page.length + ' rows');
     return [first, back];`,
    [pageSql(''), pageSql(' AND sequence IS NOT NULL AND COALESCE(sequence, send_time) < ?')],
    'the plain rows',
  );
  result('plain_first', { ms: plainFirst });
  result('plain_back', { ms: plainBack });
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
