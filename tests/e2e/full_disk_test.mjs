// The application's data folder on a small file system of its own (tmpfs) that fills up: pushed
// messages the account database refuses are shown as a storage failure with the engine's reason
// above the room list; once space is free again, the banner goes with the next stored message
// and the refused ones are fetched from the platform into the database (the room's newest page
// and the hole below it).
// Mounting needs root; without it the test is skipped and says why.
//   node full_disk_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, rmSync, statSync, writeSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, channelLoggedIn, sqlTexts, clickButtonIn, controlOf, freshHome, openRoomFromList, signInByQr, startDevPlatform, waitFor, waitForSettled } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: full_disk_test.mjs <LumoDesktop> <repository root>');
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-active-05';
const PREFIX = '磁碟已滿時的訊息-';
// Long enough texts that the burst outgrows the space the write-ahead log already holds, in a
// burst whose hole one opening of the room fills (up to 1,000 messages).
const PADDING = 'x'.repeat(12000);
const MOST = 900;

const home = freshHome();
const file = path.join(home.dataDir, `lumo-${SECRETARY}.db`);
const filler = path.join(home.dataDir, 'filler');

// Mounts the data folder on a 64 MiB tmpfs; answers why it cannot, or null.
function mountDataDir() {
  mkdirSync(home.dataDir, { recursive: true, mode: 0o700 });
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64m,mode=0700', 'tmpfs', home.dataDir], { stdio: 'pipe' });
    return null;
  } catch (error) {
    return `the data folder cannot be mounted on a tmpfs here (${String(error.stderr ?? error.message).trim()}); mounting needs root`;
  }
}
const cannotMount = mountDataDir();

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
  if (!cannotMount) execFileSync('umount', ['-l', home.dataDir]);
});

const rows = (sql) => {
  try {
    return JSON.parse(execFileSync('sqlite3', ['-json', '-readonly', file, sql], { encoding: 'utf8' }) || '[]');
  } catch {
    return [];
  }
};
const storedCount = (ids) => rows(`SELECT COUNT(*) AS n FROM messages WHERE id IN (${sqlTexts(ids)})`)[0]?.n ?? -1;
const banner = () => app.driver.execute(`return document.querySelector('[data-testid="storage-failure"]')?.textContent ?? null;`);

// Waits until the account database is written no more: its log reads the same twice in a row.
const atRest = () =>
  waitForSettled(() => {
    const wal = statSync(`${file}-wal`, { throwIfNoEntry: false });
    return wal ? [wal.size, wal.mtimeMs] : null;
  }, 'the account database at rest', 1000);

// Writes zeros into one file until the file system has no byte left.
function fillUp() {
  const fd = openSync(filler, 'w');
  for (const size of [1 << 20, 1 << 12, 1]) {
    const chunk = Buffer.alloc(size);
    try {
      for (;;) writeSync(fd, chunk);
    } catch (error) {
      if (error.code !== 'ENOSPC') throw error;
    }
  }
  closeSync(fd);
}

it('shows the refused messages as a storage failure and stores them from the platform once space is back', { skip: cannotMount ?? false }, async () => {
  app = await LumoApp.start(appBinary, home);
  await signInByQr(app, platform.base, SECRETARY);
  await channelLoggedIn(control);
  // the login's synchronisation and recovery run have ended: what fails from now on is the burst
  await waitFor(() => rows(`SELECT 1 FROM chat_rooms WHERE id = '${ROOM}'`).length === 1, 'the room stored', 600);
  await waitFor(
    () =>
      rows("SELECT 1 FROM sync_metadata WHERE entity = 'socket.recovery.lastRunAt' AND last_sync_version = 'authenticated-startup'").length === 1,
    'the run at login',
    600,
  );
  // and the full synchronisation's writes
  await atRest();

  // the room's history is stored once (its newest page), then its chat window closed
  await openRoomFromList(app, ROOM);
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('[data-room-id="${ROOM}"] [data-testid="message-list"] [data-message-id]');`),
    'the room history shown',
    600,
  );
  await atRest();
  await waitFor(() => clickButtonIn(app, `[data-room-id="${ROOM}"] header`, '更多'), 'the chat window menu');
  await waitFor(() => clickButtonIn(app, `[data-room-id="${ROOM}"] header`, '關閉聊天室'), 'the close entry');
  await waitFor(
    () => app.driver.execute(`return !document.querySelector('[data-room-id="${ROOM}"] [data-testid="message-list"]');`),
    'the chat window closed',
  );
  await atRest();

  fillUp();
  const log = statSync(`${file}-wal`, { throwIfNoEntry: false })?.size ?? 0;
  const count = Math.min(MOST, Math.max(100, Math.ceil((2 * log) / PADDING.length)));
  const { messages } = await control('chat/incoming', 'POST', { roomId: ROOM, message: { content: { text: `${PREFIX}${PADDING}-` } }, count });
  const ids = messages.map((message) => message.id);
  const shown = await waitFor(banner, 'the storage failure banner', 600);
  assert.match(shown, /^本機儲存失敗，新訊息未能保存：.*database or disk is full/);
  const storedThen = storedCount(ids);
  console.log(`burst of ${count}: ${storedThen} stored while the disk was full`);
  assert.ok(storedThen >= 0 && storedThen < ids.length, `${storedThen} of ${ids.length} stored: some of the burst was refused`);

  rmSync(filler);
  // the next message is stored, which ends the failure
  await control('chat/incoming', 'POST', { roomId: ROOM, message: { content: { text: `${PREFIX}空間恢復後` } } });
  await waitFor(async () => (await banner()) === null, 'the banner gone', 600);
  // the stored run ends the failure; the refused messages come from the platform by themselves
  let stored = 0;
  await waitFor(
    () => (stored = storedCount(ids)) === ids.length,
    `the ${ids.length} refused messages stored from the platform (${ids.length - storedThen} refused)`,
    1200,
  ).catch((error) => {
    const have = new Set(rows(`SELECT id FROM messages WHERE room_id = '${ROOM}'`).map((row) => row.id));
    const missing = messages.filter((message) => !have.has(message.id)).map((message) => [message.id, message.sequence]);
    throw new Error(`${error.message}; ${stored} stored, missing ${JSON.stringify(missing.slice(0, 5))}`);
  });
  assert.deepEqual(rows('PRAGMA integrity_check'), [{ integrity_check: 'ok' }]);
});
