// The real-time channel of the real application: a demo owner signed in through the QR login
// path (whose full synchronisation writes the tenant summary and the service members), the
// channel cut while a memo, a favourite and a room change on the platform, then the client's
// own reconnection storing all three; hiding and showing "main" gives one foreground run.
//   node realtime_recovery_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, sqliteRows, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: realtime_recovery_test.mjs <LumoDesktop> <repository root>');

// this test's own dev platform server (startDevPlatform)
let PLATFORM;
const OWNER = 'acc-demo-owner';

let app;
let platform;
const control = async (route, body, method = body === undefined ? 'GET' : 'POST') => {
  const response = await fetch(`${PLATFORM}/__control/${route}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
};
// Other clients may use the platform's port too: count the application's own logins only.
// The session row of the signed-in account (its token is kept in the secret store, not here).
const sessionRow = () => rows('SELECT id, token FROM auth_sessions')[0] ?? null;
// This test's dev platform serves this application alone: every socket login is the app's.
const logins = async () => (await control('requests')).filter((e) => e.kind === 'socket' && e.event === 'auth:login');
const ownerDb = () => path.join(app.dataDir, 'lumo-acc-demo-owner.db');
const rows = (sql) => {
  try {
    return sqliteRows(ownerDb(), sql);
  } catch {
    return [];
  }
};
// A run starts only a second after the one before ("socket.recovery.lastConnectAt" holds when
// that one started): until then a trigger starts nothing.
const RECOVERY_COOLDOWN_MS = 1000;
const cooledDown = () =>
  waitFor(() => {
    const [last] = rows("SELECT last_sync_at FROM sync_metadata WHERE entity = 'socket.recovery.lastConnectAt'");
    return last !== undefined && Date.now() - Number(last.last_sync_at) > RECOVERY_COOLDOWN_MS;
  }, 'the cool-down after the last recovery run');
const disconnects = async () => (await control('requests')).filter((e) => e.kind === 'socket' && e.event === 'disconnect');

before(async () => {
  platform = await startDevPlatform(repoRoot);
  PLATFORM = platform.base;
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  await platform?.stop();
});

it('signs the demo owner in through the QR login', async () => {
  const poll = await waitFor(async () => {
    const polls = (await control('requests')).filter((e) => e.operationName === 'LoginWithQRcode');
    return polls[0]?.variables?.request?.onceToken ?? null;
  }, 'the login page polling its QR code');
  assert.deepEqual(await control('qr', { onceToken: poll, accountId: OWNER, status: 'Agree' }), { ok: true });
  await waitFor(() => app.driver.execute('return location.hash.startsWith("#/messages")'), 'the messages route', 600);
  await waitFor(async () => sessionRow() && (await logins()).length === 1, 'the channel logged in');
  assert.equal(sessionRow().token, '', 'the account database keeps no session token');
  // the login's own recovery run ("authenticated-startup") has ended
  await waitFor(
    () => rows("SELECT 1 FROM sync_metadata WHERE entity = 'socket.recovery.lastRunAt' AND last_sync_version = 'authenticated-startup'").length === 1,
    'the run at login',
  );
  // the login's full synchronisation ends with the tenant summary and the service members
  await waitFor(() => rows("SELECT 1 FROM tenant_members WHERE service_number_id = 'sn-demo-boss'").length > 0, 'the service members', 600);
  assert.deepEqual(rows('SELECT id, name FROM business_accounts'), [{ id: 'sn-demo-boss', name: 'Lumo 示範商務號' }]);
  assert.deepEqual(rows("SELECT DISTINCT room_id FROM tenant_members WHERE service_number_id = 'sn-demo-boss'"), [{ room_id: 'room-demo-members' }]);
  assert.ok(rows("SELECT 1 FROM tenant_conversations WHERE id = 'room-svc-robot-01'").length === 1);
});

it('stores what changed while the channel was cut once it reconnects by itself', async () => {
  await cooledDown();
  const cutBefore = (await disconnects()).length;
  await control('socket/cut', { mode: 'transport' });
  await control('memo', { accountId: OWNER, memo: { id: 'memo-e2e', content: '斷線時改的備忘' } });
  await control('favorite', { accountId: OWNER, objectId: 'client-e2e', serviceNumberId: 'sn-demo-boss' });
  // a change no notice tells: only the run's chat-room refresh brings it
  const renamed = { id: 'contact-room-svc-active-01', name: '斷線時改名的客戶', alias: [] };
  await control('chat/room', { roomId: 'room-svc-active-01', fields: { contactInfo: renamed } }, 'PATCH');
  assert.equal((await control('offline?onlineId=online-demo-owner')).length, 2);
  await waitFor(async () => (await disconnects()).length > cutBefore, "the cut application's socket gone");
  await control('socket/restore', {});
  await waitFor(
    () => rows("SELECT 1 FROM sync_metadata WHERE entity = 'socket.recovery.lastRunAt' AND last_sync_version = 'socket-reconnect'").length === 1,
    'a "socket-reconnect" run',
    600,
  );
  await waitFor(() => rows("SELECT 1 FROM todos WHERE id = 'memo-e2e'").length === 1, 'the memo');
  assert.deepEqual(rows("SELECT title FROM todos WHERE id = 'memo-e2e'"), [{ title: '斷線時改的備忘' }]);
  assert.deepEqual(rows("SELECT client_id FROM client_favorites WHERE client_id = 'client-e2e'"), [{ client_id: 'client-e2e' }]);
  assert.equal(rows("SELECT 1 FROM sync_metadata WHERE entity = 'socket.recovery.lastOfflineRefreshTime.online-demo-owner'").length, 1);
  await waitFor(() => rows("SELECT 1 FROM chat_rooms WHERE id = 'room-svc-active-01' AND name = '斷線時改名的客戶'").length === 1, 'the renamed room');
  assert.deepEqual(rows('SELECT * FROM sync_queue'), []);
  assert.deepEqual(await control('offline?onlineId=online-demo-owner'), []);
  assert.equal((await logins()).length, 2);
});

it('runs one "foreground" recovery when "main" is hidden and shown', async () => {
  await cooledDown();
  const runs = () => rows("SELECT last_sync_at, last_sync_version FROM sync_metadata WHERE entity = 'socket.recovery.lastConnectAt'");
  const [before] = runs();
  assert.deepEqual(await app.invoke('hide_to_widget', {}), { ok: true, value: null });
  await waitFor(() => app.driver.execute('return document.visibilityState === "hidden"'), 'the hidden page');
  assert.deepEqual(await app.invoke('show_main_window', {}), { ok: true, value: null });
  await waitFor(() => runs()[0]?.last_sync_version === 'foreground', 'a "foreground" run');
  const [foreground] = runs();
  assert.ok(foreground.last_sync_at > before.last_sync_at);
  // the reconnect that the trigger caused falls inside the run's cool-down: no second run. The
  // application decides so as its socket connects, before it logs in again; a memo pushed after
  // that login is stored after any run the decision would have begun.
  await waitFor(async () => (await logins()).length === 3, 'the reconnection');
  await control('memo', { accountId: OWNER, memo: { id: 'memo-e2e-after', content: '重新連線後的備忘' } });
  await waitFor(() => rows("SELECT 1 FROM todos WHERE id = 'memo-e2e-after'").length === 1, 'the memo pushed after the reconnection');
  assert.deepEqual(runs(), [foreground]);
});
