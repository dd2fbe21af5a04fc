// An incoming customer message in the real shell against the dev platform: with "main" hidden to
// the widget, the room's row counts it, the widget and the tray show the account's badge count,
// python3-dbusmock's notification daemon gets "新消息" with the text, and the notification's
// click brings "main" back with the room open and read (ReadMessage).
//   dbus-run-session -- node chat_incoming_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, captureWindow, countColour, startDevPlatform, startNullPulse, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, outDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && outDir, 'usage: chat_incoming_test.mjs <LumoDesktop> <repository root> <png dir>');
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-active-05';
const TEXT = '請問明天營業嗎？';
const BUS_NAME = 'org.freedesktop.Notifications';
const BADGE_RED = '#ff4d4f';
const WIDGET_NAME = '^LumoDesktop Float$';

const gdbus = (...args) => execFileSync('gdbus', args, { encoding: 'utf8' });
const busNames = () =>
  gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames');
const mockCall = (method, ...args) =>
  gdbus('call', '--session', '--dest', BUS_NAME, '--object-path', '/org/freedesktop/Notifications', '--method', `org.freedesktop.DBus.Mock.${method}`, ...args);

// The label the tray item shows beside its icon (the account's unread count).
function trayLabel() {
  const item = busNames().match(/'(org\.kde\.StatusNotifierItem-\d+-\d+)'/)?.[1];
  if (!item) return null;
  const out = gdbus('call', '--session', '--dest', item, '--object-path', '/StatusNotifierItem', '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'XAyatanaLabel');
  return out.match(/<'([^']*)'>/)?.[1] ?? null;
}

let daemon;
let pulse;
let platform;
let app;
const control = async (route, method = 'GET', body) => {
  const response = await fetch(`${platform.base}/__control/${route}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
};

before(async () => {
  daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], { stdio: 'ignore' });
  await waitFor(() => busNames().includes(`'${BUS_NAME}'`), 'the mock notification daemon');
  platform = await startDevPlatform(repoRoot);
  pulse = startNullPulse();
  app = await LumoApp.start(appBinary, undefined, { PULSE_SERVER: pulse.server });
});
after(async () => {
  await app?.stop();
  platform?.stop();
  pulse?.stop();
  daemon?.kill('SIGTERM');
});

const row = () =>
  app.driver.execute(
    `const li = document.querySelector('[data-room-id="${ROOM}"]');
     return li ? { unread: li.querySelector('[data-testid="room-unread"]')?.textContent ?? null, selected: li.className.includes('bg-slate-100') } : null;`,
  );

it('signs the secretary in; the room has nothing unread', async () => {
  const onceToken = await waitFor(async () => {
    const polls = (await control('requests')).filter((entry) => entry.operationName === 'LoginWithQRcode');
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, 'the QR login poll');
  await control('qr', 'POST', { onceToken, accountId: SECRETARY, status: 'Agree' });
  await waitFor(async () => (await row()) !== null, 'the room row', 30000);
  assert.deepEqual(await row(), { unread: null, selected: false });
});

it('counts a message that arrives while main is hidden, badges it and notifies "新消息"', async () => {
  assert.deepEqual(await app.invoke('hide_to_widget', {}), { ok: true, value: null });
  await waitFor(async () => !(await app.value('plugin:window|is_visible', { label: 'main' })), 'main hidden');
  await control('requests', 'DELETE');
  const { message } = await control('chat/incoming', 'POST', { roomId: ROOM, message: { content: { text: `  ${TEXT} ` } } });
  assert.equal(message.roomId, ROOM);

  await waitFor(async () => (await row())?.unread === '1', 'the row counting 1');
  const notify = await waitFor(() => {
    const calls = mockCall('GetCalls');
    return calls.includes("'Notify'") ? calls : null;
  }, 'the desktop notification');
  assert.ok(notify.includes(`<'新消息'>, <'${TEXT}'>`), notify);

  // the message sound played with no gesture on the page: a playback stream reached the sound
  // server, and no failed play was logged
  const streams = await waitFor(() => {
    const out = execFileSync('pactl', ['-s', pulse.server, 'list', 'sink-inputs'], { encoding: 'utf8' });
    return out.includes('Sink Input #') ? out : null;
  }, 'a playback stream on the sound server');
  assert.match(streams, /WebKit|LumoDesktop/i);
  assert.ok(!readFileSync(path.join(app.logDir, 'app.log'), 'utf8').includes('播放前景鈴聲失敗'), 'a failed play logged');

  // the Create carried the account's badge count: the demo tenant's unread messages, its rooms'
  // counts summed (the secretary belongs to that tenant alone), this one among them
  const rooms = (await control('chat/rooms')).filter((room) => room.tenantId === 'tenant-demo' && room.status !== 'Delete');
  const badge = rooms.reduce((sum, room) => sum + (room.unreadCount ?? 0), 0);
  assert.equal(rooms.find((room) => room.id === ROOM).unreadCount, 1);
  const label = badge > 99 ? '99+' : String(badge);
  await waitFor(() => trayLabel() === label, `the tray label "${label}"`);
  const xid = await waitFor(() => visibleWindow(WIDGET_NAME), 'the widget window');
  await waitFor(() => countColour(captureWindow(xid, path.join(outDir, 'incoming-widget.png')), BADGE_RED) > 20, 'the widget badge');
});


it('opens the room from the notification click and reads it', async () => {
  // the daemon numbers notifications from 1: the user clicks the one just shown
  mockCall('EmitSignal', BUS_NAME, 'ActionInvoked', 'us', "[<uint32 1>, <'default'>]");
  await waitFor(async () => await app.value('plugin:window|is_visible', { label: 'main' }), 'main shown again');
  await waitFor(async () => (await row())?.selected === true, 'the room active');
  const reads = await waitFor(async () => {
    const found = (await control('requests')).filter((entry) => entry.operationName === 'ReadMessage');
    return found.length > 0 ? found : null;
  }, 'ReadMessage');
  assert.deepEqual(reads.map((entry) => entry.variables?.request?.roomId), [ROOM]);
  await waitFor(async () => (await row())?.unread === null, 'the row read');
});
