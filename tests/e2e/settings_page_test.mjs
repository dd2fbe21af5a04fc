// Message notifications, launch at login and global shortcuts of the real application, called
// from the main window's page, against python3-dbusmock's notification daemon on this test's
// session bus and keys sent with xdotool on the display.
//   dbus-run-session -- node settings_page_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, waitFor } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: settings_page_test.mjs <LumoDesktop>');

const BUS_NAME = 'org.freedesktop.Notifications';
const OBJECT_PATH = '/org/freedesktop/Notifications';

function gdbus(...args) {
  return execFileSync('gdbus', [...args], { encoding: 'utf8' });
}

function serverRunning() {
  const out = gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.NameHasOwner', BUS_NAME);
  return out.includes('true');
}

function mockCall(method, ...args) {
  return gdbus('call', '--session', '--dest', BUS_NAME, '--object-path', OBJECT_PATH, '--method', `org.freedesktop.DBus.Mock.${method}`, ...args);
}

// The daemon emits ActionInvoked or NotificationClosed for a notification id.
function daemonSignal(signal, id, value) {
  const signature = signal === 'ActionInvoked' ? 'us' : 'uu';
  const second = signal === 'ActionInvoked' ? `<'${value}'>` : `<uint32 ${value}>`;
  mockCall('EmitSignal', BUS_NAME, signal, signature, `[<uint32 ${id}>, ${second}]`);
}

let daemon;
let app;
before(async () => {
  daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], { stdio: 'ignore' });
  await waitFor(() => serverRunning(), 'the mock notification daemon');
  app = await LumoApp.start(appBinary);
  // Every "message-notification-click" the page hears, with whether "main" was visible then.
  await app.driver.executeAsync(`const done = arguments[0];
    window.__clicks = [];
    window.__LUMO__.listen('message-notification-click', (event) => {
      window.__LUMO__.invoke('plugin:window|is_visible', { label: 'main' }).then((visible) =>
        window.__clicks.push({ payload: event.payload, mainVisible: visible }));
    }).then(() => done(), (error) => done(String(error)));`);
});
after(async () => {
  await app?.stop();
  daemon?.kill('SIGTERM');
});

const clicks = () => app.driver.execute('return window.__clicks;');
const mainVisible = () => app.value('plugin:window|is_visible', { label: 'main' });

it('shows a notification, answers before any click, and a click brings main back with the room', async () => {
  const payload = { title: '  客服 小明 ', body: ' \u3000', roomId: ' room-1 ', messageId: '  ' };
  assert.deepEqual(await app.invoke('show_message_notification', { payload }), { ok: true, value: null });
  const calls = mockCall('GetCalls');
  assert.match(calls, /'Notify', \[<'LumoDesktop'>, <uint32 0>, <'com.lumo.desktop'>, <'客服 小明'>, <'你有一則新消息'>, <\['default', '打開'\]>, <\{'desktop-entry': <'lumo-desktop'>\}>, <-1>\]/);
  assert.deepEqual(await clicks(), []);

  assert.deepEqual(await app.invoke('hide_to_widget'), { ok: true, value: null });
  await waitFor(async () => !(await mainVisible()), 'main hidden');
  daemonSignal('ActionInvoked', 1, 'default');
  await waitFor(async () => (await clicks()).length === 1, 'the click event');
  assert.deepEqual(await clicks(), [{ payload: { roomId: 'room-1' }, mainVisible: true }]);
});

it('handles "clicked" alike and ignores other keys, closed notifications, other senders and roomless ones', async () => {
  const show = async (payload) => assert.equal(await app.value('show_message_notification', { payload }), null);
  await show({ title: 't', body: 'b', roomId: 'r2', messageId: ' m2 ' }); // id 2
  await show({ title: 't', body: 'b', roomId: null, messageId: 'm3' }); // id 3
  await show({ title: 't', body: 'b', roomId: 'r4' }); // id 4
  await show({ title: 't', body: 'b', roomId: 'r5' }); // id 5
  await show(['t', 'b', 'r6', null]); // id 6
  await show({ title: 't', body: 'b', roomId: 'sentinel' }); // id 7

  daemonSignal('ActionInvoked', 2, 'clicked');
  daemonSignal('ActionInvoked', 3, 'default');
  daemonSignal('ActionInvoked', 4, 'dismiss');
  daemonSignal('NotificationClosed', 5, 2);
  daemonSignal('ActionInvoked', 5, 'default');
  gdbus('emit', '--session', '--object-path', OBJECT_PATH, '--signal', `${BUS_NAME}.ActionInvoked`, 'uint32 6', "'default'");
  daemonSignal('ActionInvoked', 7, 'default');
  // The signals reach the application in the order they were sent: once the sentinel's click is
  // there, every signal before it has been handled.
  await waitFor(async () => (await clicks()).some((c) => c.payload.roomId === 'sentinel'), 'the sentinel click');
  assert.deepEqual((await clicks()).slice(1).map((c) => c.payload), [{ roomId: 'r2', messageId: 'm2' }, { roomId: 'sentinel' }]);
});

it('answers the permission as granted', async () => {
  for (const cmd of ['get_notification_permission_state', 'request_notification_permission', 'get_notification_permission_state']) {
    assert.deepEqual(await app.invoke(cmd), { ok: true, value: 'granted' }, cmd);
  }
});

it('registers launch at login in the autostart folder and removes it', async () => {
  const entry = path.join(app.home, '.config/autostart/lumo-desktop.desktop');
  assert.equal(await app.value('get_launch_at_login_enabled'), false);
  assert.equal(await app.value('set_launch_at_login_enabled', { enabled: true }), null);
  assert.equal(await app.value('get_launch_at_login_enabled'), true);
  const text = readFileSync(entry, 'utf8');
  assert.match(text, /^Type=Application$/m);
  assert.match(text, /^Name=LumoDesktop$/m);
  assert.ok(text.split('\n').includes(`Exec="${realpathSync(appBinary)}"`), text);
  assert.equal(await app.value('set_launch_at_login_enabled', { enabled: false }), null);
  assert.equal(existsSync(entry), false);
  assert.equal(await app.value('get_launch_at_login_enabled'), false);
  assert.equal(await app.value('set_launch_at_login_enabled', { enabled: false }), null);
  assert.deepEqual(await app.invoke('set_launch_at_login_enabled', { enabled: 'yes' }), {
    ok: false,
    error: 'invalid args `enabled` for command `set_launch_at_login_enabled`: invalid type: string "yes", expected a boolean',
  });
});

it('toggles main with its shortcut and sends the screenshot shortcut to the page', async () => {
  await app.driver.executeAsync(`const done = arguments[0];
    window.__screenshots = [];
    window.__LUMO__.listen('capture-screenshot-shortcut', (event) => window.__screenshots.push(event.payload))
      .then(() => done(), (error) => done(String(error)));`);
  assert.deepEqual(await app.invoke('register_toggle_main_window_shortcut', { shortcut: '  ' }), { ok: false, error: 'shortcut is required' });
  assert.equal(await app.value('register_toggle_main_window_shortcut', { shortcut: ' Ctrl+Alt+T ' }), null);
  assert.deepEqual(await app.invoke('register_screenshot_shortcut', { shortcut: 'ctrl+alt+t' }), {
    ok: false,
    error: 'shortcut `ctrl+alt+t` is already registered',
  });
  assert.deepEqual(await app.invoke('register_screenshot_shortcut', { shortcut: 'Ctrl+Foo' }), {
    ok: false,
    error: 'unknown key `Foo` in shortcut `Ctrl+Foo`',
  });
  assert.equal(await app.value('register_screenshot_shortcut', { shortcut: 'Ctrl+Alt+P' }), null);

  // Keys reach the application in the order they are sent: a key whose effect shows marks that
  // every key before it has been handled.
  const screenshots = () => app.driver.execute('return window.__screenshots;');
  execFileSync('xdotool', ['key', 'ctrl+alt+p']);
  await waitFor(async () => (await screenshots()).length > 0, 'the screenshot event');

  assert.equal(await mainVisible(), true);
  execFileSync('xdotool', ['key', 'ctrl+alt+t']);
  await waitFor(async () => !(await mainVisible()), 'main hidden by the shortcut');
  execFileSync('xdotool', ['key', 'ctrl+alt+t']);
  await waitFor(() => mainVisible(), 'main shown by the shortcut');
  assert.deepEqual(await screenshots(), [null]);

  assert.equal(await app.value('unregister_toggle_main_window_shortcut'), null);
  execFileSync('xdotool', ['key', 'ctrl+alt+t']);
  execFileSync('xdotool', ['key', 'ctrl+alt+p']);
  await waitFor(async () => (await screenshots()).length > 1, 'the screenshot event after the released shortcut');
  assert.equal(await mainVisible(), true);
  assert.deepEqual(await screenshots(), [null, null]);
  assert.equal(await app.value('unregister_toggle_main_window_shortcut'), null);
  assert.equal(await app.value('register_open_quick_settings_shortcut'), null);
});

it('rejects a notification without a server and logs why', async () => {
  daemon.kill('SIGTERM');
  await waitFor(() => !serverRunning(), 'the daemon gone');
  const answer = await app.invoke('show_message_notification', { payload: { title: 't', body: 'b', roomId: 'room-9' } });
  assert.equal(answer.ok, false);
  assert.match(answer.error, /ServiceUnknown/);
  const log = path.join(app.logDir, 'app.log');
  await waitFor(() => readFileSync(log, 'utf8').includes('[message-notification] phase=show_failed room_id=room-9 message_id= error='), 'the show_failed line');
  const line = readFileSync(log, 'utf8').split('\n').find((l) => l.includes('phase=show_failed'));
  assert.match(line, /\[app_lib::native::settings\]\[ERROR\]/);
  assert.ok(line.endsWith(answer.error), line);
});
