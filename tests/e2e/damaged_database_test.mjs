// A damaged database file at start: the initialisation error screen names it and offers the
// rebuild; pressing it keeps the broken file aside under a time-stamped name, and the fresh file
// works: the remembered login reaches the messages view and the platform fills the file again.
//   node damaged_database_test.mjs <LumoDesktop> <repository root> <directory for the captured PNGs>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readFileSync, readdirSync, writeSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import {
  LumoApp,
  captureWindow,
  clickButtonIn,
  freshHome,
  signInByQr,
  sqliteRows,
  startDevPlatform,
  visibleWindow,
  waitFor,
} from './app_driver.mjs';

const [appBinary, repoRoot, outDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && outDir, 'usage: damaged_database_test.mjs <LumoDesktop> <repository root> <png dir>');
const OWNER = 'acc-demo-owner';

let platform;
let app;
before(async () => {
  platform = await startDevPlatform(repoRoot);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

const page = (script, args = []) => app.driver.execute(script, args);
const rows = (file, sql) => {
  try {
    return sqliteRows(file, sql);
  } catch {
    return [];
  }
};

// Overwrites `length` bytes of the file from `offset` and answers its new content. What the
// write-ahead log still holds is written into the file first, so the log cannot mend it.
function damage(file, offset, length) {
  execFileSync('sqlite3', [file, 'PRAGMA wal_checkpoint(TRUNCATE);'], { stdio: 'ignore' });
  const fd = openSync(file, 'r+');
  writeSync(fd, Buffer.alloc(length, 0x5a), 0, length, offset);
  closeSync(fd);
  return readFileSync(file);
}

// The error screen of this start, once it names the damaged file: its title, details and notice.
async function damagedScreen(fileName, png) {
  const shown = await waitFor(
    () =>
      page(
        `const notice = document.querySelector('[data-testid="damaged-database"]');
         return notice && notice.textContent.includes(arguments[0])
           ? { title: document.querySelector('[role="alert"] h1')?.textContent ?? '',
               details: document.querySelector('[role="alert"] pre')?.textContent ?? '' }
           : null;`,
        [fileName],
      ),
    `the error screen naming ${fileName}`,
    600,
  );
  const xid = visibleWindow('^LumoDesktop$');
  if (xid) captureWindow(xid, path.join(outDir, png));
  return shown;
}

// The files set aside beside the fresh one for `fileName`.
const setAside = (dataDir, fileName) =>
  readdirSync(dataDir).filter((name) => name.startsWith(`${fileName}.damaged-`) && /\.damaged-\d{8}T\d{6}Z$/.test(name));

const logText = (home) => readFileSync(path.join(home.logDir, 'app.log'), 'utf8');

it('rebuilds a damaged account database and fills it again after the remembered login', async () => {
  const home = freshHome();
  const file = path.join(home.dataDir, 'lumo-acc-demo-owner.db');
  app = await LumoApp.start(appBinary, home);
  await signInByQr(app, platform.base, OWNER);
  await waitFor(() => rows(file, 'SELECT 1 FROM chat_rooms LIMIT 1').length === 1, 'the rooms of the full synchronisation', 600);
  await app.stop();
  app = null;
  // the first page past its header: the engine reads the file as malformed
  const broken = damage(file, 100, 3000);

  app = await LumoApp.start(appBinary, home);
  const shown = await damagedScreen('lumo-acc-demo-owner.db', 'damaged-database-account.png');
  assert.equal(shown.title, '應用初始化失敗');
  assert.match(shown.details, /database disk image is malformed/);
  assert.match(logText(home), /\[app_lib::db::connection\]\[ERROR\] 数据库初始化失败: 创建数据库连接池失败: database disk image is malformed/);

  assert.equal(await clickButtonIn(app, '[data-testid="damaged-database"]', '重建本機資料庫'), true);
  // the page starts again on the fresh file: the remembered account's login
  await waitFor(() => page(`return !!document.querySelector('[data-login-mode="remembered"] button');`), 'the remembered login', 600);
  const [kept] = setAside(home.dataDir, 'lumo-acc-demo-owner.db');
  assert.ok(kept, `a set-aside file in ${readdirSync(home.dataDir)}`);
  assert.deepEqual(readFileSync(path.join(home.dataDir, kept)), broken);

  await page(`document.querySelector('[data-login-mode="remembered"] button').click();`);
  await waitFor(() => page('return location.hash.startsWith("#/messages") && !!document.querySelector("nav button[data-tenant-id]");'), 'the messages view', 600);
  await waitFor(() => rows(file, 'SELECT account_id FROM auth_sessions').some((row) => row.account_id === OWNER), 'the session in the fresh file');
  await waitFor(() => rows(file, 'SELECT 1 FROM chat_rooms LIMIT 1').length === 1, 'the rooms filled again from the platform', 600);
  assert.deepEqual(rows(file, 'PRAGMA integrity_check'), [{ integrity_check: 'ok' }]);
  await app.stop();
  app = null;
});

it('rebuilds a damaged default database at a signed-out start', async () => {
  const home = freshHome();
  // a first start makes the default file; it is then no database at all
  const file = path.join(home.dataDir, 'lumo.db');
  // (a file not yet there, or not yet a database, is an answer to wait past)
  const dataProfile = () => rows(file, "SELECT value FROM user_config WHERE key = 'data_profile'")[0]?.value;
  app = await LumoApp.start(appBinary, home);
  await waitFor(async () => (await page('return location.hash;')).startsWith('#/login'), 'the login page');
  // the login is drawn while the local data opens behind it: the file is there once it is written
  await waitFor(dataProfile, 'the default file written', 600);
  await app.stop();
  app = null;
  // the header: no database at all
  damage(file, 0, 100);

  app = await LumoApp.start(appBinary, home);
  const shown = await damagedScreen('lumo.db', 'damaged-database-default.png');
  assert.match(shown.details, /file is not a database/);
  assert.equal(await clickButtonIn(app, '[data-testid="damaged-database"]', '重建本機資料庫'), true);
  await waitFor(() => page(`return !!document.querySelector('[data-login-mode="scan"]');`), 'the QR login on the fresh file', 600);
  assert.equal(setAside(home.dataDir, 'lumo.db').length, 1);
  assert.equal(await waitFor(dataProfile, 'the fresh file written', 600), 'real');
});
