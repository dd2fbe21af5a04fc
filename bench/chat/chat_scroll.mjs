// The chat list's scrolling in the real application: the demo secretary signed in, a room of
// 50,000 messages in the account database and on the dev platform; the list is scrolled up
// through 5,000 messages (older pages loading on the way) and back to the newest, then the same
// 5,000 messages as plain text rows are scrolled the same way in the same web view. Prints for
// each a line "RESULT <name> p95=<ms> long=<frames over 50 ms> frames=<n> rss=<KiB growth>", or
// "RESULT failed <why>".
//   node chat_scroll.mjs <LumoDesktop> <repository root>
import {
  failed,
  scrollFrames,
  scrollResult,
  seedHistory,
  signedInApp,
  stopSession,
  webProcessRssKib,
} from './bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const ROOM = 'room-svc-history';
const TOTAL = 50000;
const SCROLLED = 5000;
const STEP_PX = 400;

let session;
try {
  session = await signedInApp(appBinary, repoRoot, (control) =>
    control('chat/reseed', 'POST', { historyMessages: TOTAL }),
  );
  const { app, waitFor } = session;
  const rss = () => webProcessRssKib(app, repoRoot);
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]');`),
    'the room row',
    60000,
  );
  // the same history in the account database
  await seedHistory(app, ROOM, TOTAL, Date.UTC(2026, 11, 1, 8, 0, 0));
  await app.driver.execute(`document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]').click();`);
  const listSelector = `[data-testid="chat-window"][data-room-id="${ROOM}"] [data-testid="message-list"]`;
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('${listSelector} [data-row-id="${ROOM}-msg-${TOTAL}"]');`),
    'the newest message',
    60000,
  );

  const before = await rss();
  const oldest = TOTAL - SCROLLED;
  const chatFrames = await scrollFrames(app, waitFor, listSelector, `${ROOM}-msg-${oldest}`, STEP_PX);
  scrollResult('chat', chatFrames, (await rss()) - before);

  // the floor: the same 5,000 messages as plain rows over the list
  const plainBefore = await rss();
  await app.driver.execute(`
    const list = document.querySelector('${listSelector}');
    const box = list.getBoundingClientRect();
    const plain = document.createElement('div');
    plain.id = 'plain-rows';
    Object.assign(plain.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px', height: box.height + 'px', overflowY: 'auto', background: 'white', zIndex: 1000 });
    for (let i = ${oldest}; i <= ${TOTAL}; i += 1) {
      const row = document.createElement('div');
      row.textContent = (i % 2 === 0 ? '示範秘書' : '長歷史客戶') + ': 第 ' + i + ' 則訊息';
      plain.appendChild(row);
    }
    document.body.appendChild(plain);
    plain.scrollTop = plain.scrollHeight;`);
  const plainFrames = await scrollFrames(app, waitFor, '#plain-rows', null, STEP_PX);
  scrollResult('plain', plainFrames, (await rss()) - plainBefore);
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
