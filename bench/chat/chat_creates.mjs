// Pushed message Creates in the real application: the demo secretary signed in with the room
// list showing; the dev platform pushes 1,000 Creates of a customer to one room of the list,
// and the run ends on the frame after the last message is both in the account database and the
// preview of the room's row. The floor, in the same web view: 1,000 awaited `db_execute` calls,
// one message row each. One unmeasured burst of 50 goes first. Prints
//   RESULT creates ms=<burst start to the last stored and shown>
//   RESULT db_execute ms=<the 1,000 awaited calls>
// or "RESULT failed <why>".
//   node chat_creates.mjs <LumoDesktop> <repository root>
import {
  TENANT,
  customerCreates,
  customerTextOf,
  failed,
  inPage,
  result,
  signedInApp,
  stopSession,
} from './bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-active-05';
const CUSTOMER = '服務客戶 05';
const CREATES = 1000;
const WARM_UP = 50;
const ROW = `[data-testid="room-list"] [data-room-id="${ROOM}"] [data-testid="room-preview"]`;

// Starts waiting in the page for the frame after the message is stored and its text is the row's
// preview (the database is asked only once a frame shows the preview); `window.__creates`
// resolves with that frame's epoch time.
const START_WAITING = `
  const [selector, id, text] = args;
  const stored = async () =>
    (await window.__LUMO__.invoke('db_query', { sql: 'SELECT id FROM messages WHERE id = ?', params: [id] })).length > 0;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  window.__creates = (async () => {
    const given = Date.now();
    for (;;) {
      await frame();
      const shown = document.querySelector(selector)?.textContent?.includes(text);
      if (shown && (await stored())) break;
      if (Date.now() - given > 120000) throw new Error('message ' + id + ' not stored and shown');
    }
    await frame();
    return Date.now();
  })();
  return true;`;

/** Pushes one burst and answers the milliseconds from its start to the last stored and shown. */
async function burst(session, tag, count) {
  const { app, waitFor, control } = session;
  await inPage(app, waitFor, START_WAITING, [ROW, `${tag}-${count}`, customerTextOf(tag, count)], `burst ${tag}`);
  const start = Date.now();
  const pushed = await control('socket/push', 'POST', { accountId: SECRETARY, payloads: customerCreates(ROOM, CUSTOMER, tag, count, start) });
  if (!pushed.ok) throw new Error(`the push was refused: ${JSON.stringify(pushed)}`);
  const shown = await inPage(app, waitFor, 'return await window.__creates;', [], `burst ${tag} shown`);
  return shown - start;
}

let session;
try {
  session = await signedInApp(appBinary, repoRoot);
  const { app, waitFor } = session;
  await burst(session, 'bench-warm', WARM_UP);
  result('creates', { ms: await burst(session, 'bench-burst', CREATES) });

  const floor = await inPage(
    app,
    waitFor,
    `const started = performance.now();
     for (let i = 1; i <= ${CREATES}; i += 1) {
       await window.__LUMO__.invoke('db_execute', {
         sql: "INSERT OR REPLACE INTO messages (id, room_id, tenant_id, sender_id, content, content_type, send_time, status, source_type) VALUES (?, 'bench-floor-room', '${TENANT}', 'bench-floor-customer', ?, 'text', ?, 'sent', 'Customer')",
         params: ['bench-floor-' + i, JSON.stringify({ text: 'floor ' + i }), Date.now()],
       });
     }
     return performance.now() - started;`,
    [],
    'the awaited db_execute calls',
  );
  result('db_execute', { ms: floor });
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
