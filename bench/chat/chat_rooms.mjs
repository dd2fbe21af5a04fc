// The room list in the real application: the demo secretary signed in, 5,000 service rooms
// (LUMO_BENCH_ROOMS) written straight into the account database (a fifth in service, the rest
// processed) and the list told to read them again, as a synchronisation does; the processed tab's first seeded row
// painted, then that tab scrolled to its end and back. In the same web view the floor: one
// `db_query` of the same processed rooms painted as plain rows, scrolled the same way. Prints
//   RESULT rooms first=<ms> p95=<ms> long=<frames over 50 ms> frames=<n> rss=<KiB growth>
//   RESULT plain first=<ms> p95=<ms> long=<n> frames=<n> rss=<KiB growth>
//   RESULT json bytes=<the JSON text of the 5,000 rooms' rows>
// or "RESULT failed <why>". With --floor-only the room list is not told of the rooms nor scrolled,
// and only the plain and json lines are printed: the floor's own growth, with no garbage of the
// list's way in the same web view.
//   node chat_rooms.mjs <LumoDesktop> <repository root> [--floor-only]
import {
  PAINTED_SCRIPT,
  SERVICE_NUMBER,
  TENANT,
  failed,
  inPage,
  result,
  scrollFrames,
  scrollResult,
  signedInApp,
  positiveFromEnv,
  stopSession,
  webProcessRssKib,
} from './bench_app.mjs';

const [appBinary, repoRoot, mode] = process.argv.slice(2);
const floorOnly = mode === '--floor-only';
const firstOnly = mode === '--first-only';

/** Rooms written (LUMO_BENCH_ROOMS, 5,000 unless set), a fifth of them in service. */
const ROOMS = positiveFromEnv('LUMO_BENCH_ROOMS', 5000);
const IN_SERVICE = Math.floor(ROOMS / 5);
const STEP_PX = 400;
/** Less than any room row's height. */
const MIN_ROW_PX = 40;
const FIRST_TIME = Date.UTC(2026, 10, 1, 8, 0, 0);
const LIST = '[data-testid="room-list"]';
const SEEDED = `${LIST} [data-room-id^="bench-room-"]`;
const PROCESSED_SQL = `SELECT * FROM chat_rooms WHERE COALESCE(is_deleted, 0) = 0 AND room_type = 'SERVICES'
  AND session_status = 'AgentStop' AND tenant_id = '${TENANT}' ORDER BY update_time DESC`;

let session;
try {
  session = await signedInApp(appBinary, repoRoot);
  const { app, waitFor } = session;
  const rss = () => webProcessRssKib(app, repoRoot);
  await app.driver.execute(`document.querySelector('[data-testid="room-list-pane"] [data-tab="done"]').click();`);

  const before = await rss();
  await app.value('db_execute', {
    sql: `INSERT OR REPLACE INTO chat_rooms (id, name, customer_id, tenant_id, service_number_id, last_message, time, update_time, status, session_status, room_type, unread_count, is_read, message_source)
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
          SELECT 'bench-room-' || i, '壓測客戶 ' || i, 'bench-customer-' || i, '${TENANT}', '${SERVICE_NUMBER}',
                 json_object('text', '第 ' || i || ' 位客戶的最後一則訊息'),
                 strftime('%Y-%m-%dT%H:%M:%fZ', (? + i * 60000) / 1000.0, 'unixepoch'),
                 strftime('%Y-%m-%dT%H:%M:%fZ', (? + i * 60000) / 1000.0, 'unixepoch'),
                 CASE WHEN i <= ? THEN 'serving' ELSE 'completed' END,
                 CASE WHEN i <= ? THEN 'AgentActive' ELSE 'AgentStop' END,
                 'SERVICES', i % 3, CASE WHEN i % 3 = 0 THEN 1 ELSE 0 END, 'customer'
          FROM n`,
    params: [ROOMS, FIRST_TIME, FIRST_TIME, IN_SERVICE, IN_SERVICE],
  });
  let roomsFirst = 0;
  if (!floorOnly) {
    // the list reads the database again, as after a synchronisation
    roomsFirst = await inPage(
      app,
      waitFor,
      `${PAINTED_SCRIPT}
       const started = performance.now();
       window.dispatchEvent(new Event('lumo:data-sync-complete'));
       return (await painted(${JSON.stringify(SEEDED)})) - started;`,
      [],
      'the first seeded room row',
    );
    if (firstOnly) result('rooms', { first: roomsFirst });
  }
  if (!floorOnly && !firstOnly) {
    // the list mounts only the rows near its viewport: its height holds every processed room
    await waitFor(
      () => app.driver.execute(`return document.querySelector('${LIST}').scrollHeight >= ${(ROOMS - IN_SERVICE) * MIN_ROW_PX};`),
      'every processed room in the list',
      600,
    );
    await app.driver.execute(`const list = document.querySelector('${LIST}'); list.scrollTop = list.scrollHeight;`);
    const roomFrames = await scrollFrames(app, waitFor, LIST, null, STEP_PX);
    scrollResult('rooms', roomFrames, (await rss()) - before, { first: roomsFirst });
  }

  // the floor: one query's rows painted as plain rows over the list
  const plainBefore = await rss();
  const plainFirst = await inPage(
    app,
    waitFor,
    `${PAINTED_SCRIPT}
     const list = document.querySelector('${LIST}');
     const box = list.getBoundingClientRect();
     const started = performance.now();
     const rows = await window.__LUMO__.invoke('db_query', { sql: args[0], params: [] });
     const plain = document.createElement('div');
     plain.id = 'plain-rooms';
     Object.assign(plain.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px', height: box.height + 'px', overflowY: 'auto', background: 'white', zIndex: 1000 });
     for (const room of rows) {
       const row = document.createElement('div');
       row.setAttribute('data-plain-room', room.id);
       row.textContent = room.name + ' ' + room.update_time + ' ' + room.last_message;
       plain.appendChild(row);
     }
     document.body.appendChild(plain);
     return (await painted('#plain-rooms [data-plain-room]')) - started;`,
    [PROCESSED_SQL],
    'the plain rows',
  );
  if (firstOnly) result('plain', { first: plainFirst });
  else {
    await app.driver.execute(`const plain = document.getElementById('plain-rooms'); plain.scrollTop = plain.scrollHeight;`);
    const plainFrames = await scrollFrames(app, waitFor, '#plain-rooms', null, STEP_PX);
    scrollResult('plain', plainFrames, (await rss()) - plainBefore, { first: plainFirst });

    const bytes = await inPage(
      app,
      waitFor,
      `const rows = await window.__LUMO__.invoke('db_query', { sql: "SELECT * FROM chat_rooms WHERE id LIKE 'bench-room-%'", params: [] });
       return new TextEncoder().encode(JSON.stringify(rows)).length;`,
      [],
      'the rows as JSON',
    );
    result('json', { bytes });
  }
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
