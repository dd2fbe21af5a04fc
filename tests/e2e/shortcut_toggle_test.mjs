// "main" toggled by the real global shortcut, over and over, the way an agent flips between the
// widget and the main window: keys sent with xdotool while the page is being driven, customers'
// messages arriving while "main" is hidden. The main window's page must keep answering, and
// each message sent while it was hidden must be in its room list once it is back.
//   dbus-run-session -- node shortcut_toggle_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, controlOf, signInByQr, startDevPlatform, startNullPulse, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: shortcut_toggle_test.mjs <LumoDesktop> <repository root>');
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-active-05';
const MAIN = '^LumoDesktop$';
const WIDGET = '^LumoDesktop Float$';
const KEYS = 'ctrl+alt+s';
const ROUNDS = 12;

const gdbus = (...args) => execFileSync('gdbus', args, { encoding: 'utf8' });
const busNames = () =>
  gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames');

let daemon;
let pulse;
let platform;
let control;
let app;

before(async () => {
  daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], { stdio: 'ignore' });
  await waitFor(() => busNames().includes("'org.freedesktop.Notifications'"), 'the mock notification daemon');
  platform = await startDevPlatform(repoRoot);
  control = controlOf(platform);
  pulse = startNullPulse();
  app = await LumoApp.start(appBinary, undefined, { PULSE_SERVER: pulse.server });
});
after(async () => {
  await app?.stop();
  platform?.stop();
  pulse?.stop();
  daemon?.kill('SIGTERM');
});

const mainVisible = () => app.value('plugin:window|is_visible', { label: 'main' });
const preview = () => app.driver.execute(`return document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"] [data-testid="room-preview"]')?.textContent ?? null;`);

async function waitMain(visible, what) {
  await waitFor(async () => (await mainVisible()) === visible && Boolean(visibleWindow(MAIN)) === visible, what, 300);
}

it('signs the secretary in with the toggle shortcut held', async () => {
  await signInByQr(app, platform.base, SECRETARY);
  await waitFor(async () => (await preview()) !== null, 'the room in the list', 300);
  assert.equal(await app.value('register_toggle_main_window_shortcut', { shortcut: 'Ctrl+Alt+S' }), null);
  assert.equal(await mainVisible(), true);
});

it('keeps the page answering through many shortcut toggles, with messages arriving while hidden', async () => {
  for (let round = 0; round < ROUNDS; round += 1) {
    execFileSync('xdotool', ['key', KEYS]);
    await waitMain(false, `main hidden by the shortcut (round ${round})`);
    await waitFor(() => visibleWindow(WIDGET), `the widget shown (round ${round})`, 300);
    const text = `客戶的問題 ${round}-${Date.now()}`;
    const { message } = await control('chat/incoming', 'POST', { roomId: ROOM, message: { content: { text } } });
    assert.equal(message.roomId, ROOM);
    // the hidden page takes the push: the list has the message before "main" is back
    await waitFor(async () => (await preview())?.includes(text), `the message in the hidden page's list (round ${round})`, 300);
    execFileSync('xdotool', ['key', KEYS]);
    await waitMain(true, `main shown by the shortcut (round ${round})`);
    await waitFor(() => !visibleWindow(WIDGET), `the widget gone (round ${round})`, 300);
    // back in front, the page catches up with the server: the message is still the room's last
    await waitFor(async () => (await preview())?.includes(text), `the message in the list once main is back (round ${round})`, 300);
  }
});

// Toggles that have finished, as the log says (each ends with one of these lines).
const finishedToggles = () =>
  (readFileSync(path.join(app.logDir, 'app.log'), 'utf8').match(/\[window-state\] phase=toggle_main_window_after_(hide|show) /g) ?? []).length;

it('toggles once per press when presses follow each other at once', async () => {
  // Each press toggles what the one before it left: two strokes in a row end where they began,
  // three end hidden to the widget.
  for (const [presses, visible] of [
    [2, true],
    [3, false],
    [3, true],
  ]) {
    const before = finishedToggles();
    execFileSync('xdotool', ['key', ...Array.from({ length: presses }, () => KEYS)]);
    await waitFor(() => finishedToggles() >= before + presses, `${presses} toggles finished`, 300);
    await waitMain(visible, `main ${visible ? 'shown' : 'hidden'} after ${presses} presses`);
    await waitFor(() => Boolean(visibleWindow(WIDGET)) === !visible, `the widget ${visible ? 'gone' : 'shown'} after ${presses} presses`, 300);
    assert.equal(finishedToggles(), before + presses);
  }
  assert.ok((await preview()) !== null, 'the page answers');
});

// The window manager's state of a window: its _NET_WM_STATE atoms.
const wmState = (xid) => execFileSync('xprop', ['-id', xid, '_NET_WM_STATE'], { encoding: 'utf8' });

it('leaves main in the task bar and the widget away when pressed again as soon as main is hidden', async () => {
  for (let round = 0; round < ROUNDS; round += 1) {
    const before = finishedToggles();
    execFileSync('xdotool', ['key', KEYS]);
    await waitMain(false, `main hidden (round ${round})`);
    execFileSync('xdotool', ['key', KEYS]);
    await waitMain(true, `main shown (round ${round})`);
    await waitFor(() => finishedToggles() >= before + 2, `both toggles finished (round ${round})`, 300);
    const xid = visibleWindow(MAIN);
    assert.ok(!wmState(xid).includes('_NET_WM_STATE_SKIP_TASKBAR'), `round ${round}: main out of the task bar: ${wmState(xid)}`);
    assert.equal(visibleWindow(WIDGET), null, `round ${round}: the widget still shown beside main`);
  }
});
