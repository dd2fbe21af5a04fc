// The application killed (SIGKILL) in the middle of a burst of pushed messages: every push the
// platform saw acknowledged was stored by then, and after the restart and the room's resync every
// message the open chat window had shown is in the account database.
//   node killed_burst_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, channelLoggedIn, sqlTexts, appPids, controlOf, freshHome, openRoomFromList, signInByQr, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: killed_burst_test.mjs <LumoDesktop> <repository root>');
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-active-05';
const PREFIX = '連發訊息-';
// One opening of the room fills a hole of up to 1,000 messages (a larger one fills further at
// the next opening): the burst leaves a hole within that.
const BURST = 800;

let platform;
let control;
let app;
before(async () => {
  platform = await startDevPlatform(repoRoot);
  control = controlOf(platform);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

// Rows of the account database as the next start of the application finds them: a killed run's
// write-ahead log is read too (a read-only open could not replay it).
const rows = (file, sql) => {
  try {
    const out = execFileSync('sqlite3', ['-json', file, sql], { encoding: 'utf8' });
    return out.trim() === '' ? [] : JSON.parse(out);
  } catch {
    return [];
  }
};
const storedOf = (file, ids) => new Set(rows(file, `SELECT id FROM messages WHERE id IN (${sqlTexts(ids)})`).map((row) => row.id));

// The ids of the burst's bubbles the room's chat window shows now.
const shownIds = () =>
  app.driver.execute(
    `return [...document.querySelectorAll('[data-room-id="${ROOM}"] [data-testid="message-list"] [data-message-id]')]
       .filter((node) => node.textContent.includes(arguments[0]))
       .map((node) => node.dataset.messageId);`,
    [PREFIX],
  );

async function killApp(home) {
  for (const pid of appPids(appBinary, home.home)) process.kill(pid, 'SIGKILL');
  await waitFor(() => appPids(appBinary, home.home).length === 0, 'the killed application gone');
  await app.driver.stop();
  app = null;
}

it('keeps every shown message of a burst it was killed in', async () => {
  const home = freshHome();
  const file = path.join(home.dataDir, `lumo-${SECRETARY}.db`);
  app = await LumoApp.start(appBinary, home);
  await signInByQr(app, platform.base, SECRETARY);
  await channelLoggedIn(control);
  await openRoomFromList(app, ROOM);
  await waitFor(() => app.driver.execute(`return !!document.querySelector('[data-room-id="${ROOM}"] [data-testid="message-list"]');`), 'the chat window');

  await control('requests', 'DELETE');
  const { messages } = await control('chat/incoming', 'POST', { roomId: ROOM, message: { content: { text: PREFIX } }, count: BURST });
  assert.equal(messages.length, BURST);
  const sent = new Set(messages.map((message) => message.id));
  // the first bubbles of the burst on the screen, then the kill at once
  const shown = await waitFor(async () => {
    const ids = await shownIds();
    return ids.length > 0 ? ids : null;
  }, 'the first bubbles of the burst', 600);
  await killApp(home);
  for (const id of shown) assert.ok(sent.has(id), `a shown bubble ${id} is one of the burst`);

  // what the platform saw acknowledged was stored before the kill
  const acked = (await control('requests')).filter((entry) => entry.kind === 'socket' && entry.event === 'ack' && !entry.timedOut).length;
  const storedAtKill = storedOf(file, [...sent]).size;
  console.log(`shown ${shown.length}, acknowledged ${acked}, stored ${storedAtKill} of ${BURST} at the kill`);
  assert.ok(acked <= storedAtKill, `${acked} pushes acknowledged, ${storedAtKill} stored`);

  app = await LumoApp.start(appBinary, home);
  await waitFor(() => app.driver.execute(`return !!document.querySelector('[data-login-mode="remembered"] button');`), 'the remembered login', 600);
  await app.driver.execute(`document.querySelector('[data-login-mode="remembered"] button').click();`);
  await waitFor(() => app.driver.execute('return location.hash.startsWith("#/messages");'), 'the messages view', 600);
  await openRoomFromList(app, ROOM);
  await waitFor(
    () => {
      const stored = storedOf(file, shown);
      return stored.size === shown.length;
    },
    `the ${shown.length} shown messages stored after the resync`,
    1200,
  );
});
