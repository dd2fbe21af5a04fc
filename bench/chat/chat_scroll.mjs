// The chat list's scrolling in the real application: the demo secretary signed in, a room of
// 50,000 messages in the account database and on the dev platform; the list is scrolled up
// through 5,000 messages (older pages loading on the way) and back to the newest. The floor, in
// the same run: the same 5,000 messages as plain text rows over the opened list, scrolled the
// same way. Each way has an application session of its own, so that neither's memory reading
// takes in the other's garbage being collected (the floor's reading swung from −51 to +43 MiB
// when it followed the chat list's way in the same web view). Prints for each a line
// "RESULT <name> p95=<ms> long=<frames over 50 ms> frames=<n> rss=<KiB growth>", or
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
const LIST = `[data-testid="chat-window"][data-room-id="${ROOM}"] [data-testid="message-list"]`;

/** A session with the room of 50,000 messages open at its newest message. */
async function openedRoom() {
  const session = await signedInApp(appBinary, repoRoot, (control) =>
    control('chat/reseed', 'POST', { historyMessages: TOTAL }),
  );
  const { app, waitFor } = session;
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]');`),
    'the room row',
    60000,
  );
  // the same history in the account database
  await seedHistory(app, ROOM, TOTAL, Date.UTC(2026, 11, 1, 8, 0, 0));
  await app.driver.execute(`document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]').click();`);
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('${LIST} [data-row-id="${ROOM}-msg-${TOTAL}"]');`),
    'the newest message',
    60000,
  );
  return session;
}

const oldest = TOTAL - SCROLLED;
let session;
try {
  session = await openedRoom();
  const chat = session;
  const before = await webProcessRssKib(chat.app, repoRoot);
  const chatFrames = await scrollFrames(chat.app, chat.waitFor, LIST, `${ROOM}-msg-${oldest}`, STEP_PX);
  scrollResult('chat', chatFrames, (await webProcessRssKib(chat.app, repoRoot)) - before);
  await stopSession(session, repoRoot);
  session = undefined;

  // the floor: the same 5,000 messages as plain rows over the list
  session = await openedRoom();
  const { app, waitFor } = session;
  const plainBefore = await webProcessRssKib(app, repoRoot);
  await app.driver.execute(`
    const list = document.querySelector('${LIST}');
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
  scrollResult('plain', plainFrames, (await webProcessRssKib(app, repoRoot)) - plainBefore);
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
