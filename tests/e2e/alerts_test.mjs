// What the user must not miss, in the real shell against the dev platform: the server ending the
// real-time namespace (the banner says the channel is lost and back, the client reconnects by
// itself and a message pushed after it is counted), message sounds heard at a private sound
// server (as many as the 800 ms throttle lets through), a call in a room that is open while the
// memos are shown (the toast rings), a call while "main" is hidden (python3-dbusmock's notification
// daemon gets "來電"), and that notification's click bringing "main" back on the messages view
// with the room open.
//   dbus-run-session -- node alerts_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import {
  LumoApp,
  recordNullSink,
  signInByQr,
  sleep,
  soundServerReady,
  startDevPlatform,
  startNullPulse,
  waitFor,
} from './app_driver.mjs';

const [appBinary, repoRoot, outDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && outDir, 'usage: alerts_test.mjs <LumoDesktop> <repository root> <png dir>');

// The built front end talks to the dev origin's port.
const PORT = 4180;
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-active-05';
const TEAM_ROOM = 'room-demo-members';
const BUS_NAME = 'org.freedesktop.Notifications';

const gdbus = (...args) => execFileSync('gdbus', args, { encoding: 'utf8' });
const busNames = () =>
  gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames');
const mockCall = (method, ...args) =>
  gdbus('call', '--session', '--dest', BUS_NAME, '--object-path', '/org/freedesktop/Notifications', '--method', `org.freedesktop.DBus.Mock.${method}`, ...args);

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
const page = (script, args = []) => app.driver.execute(script, args);
const banner = () => page(`return document.querySelector('[data-testid="connection-banner"]')?.dataset.notice ?? null;`);
const rowUnread = (roomId) =>
  page(`return document.querySelector('[data-room-id="${roomId}"] [data-testid="room-unread"]')?.textContent ?? null;`);
const logins = async () => (await control('requests')).filter((entry) => entry.kind === 'socket' && entry.event === 'auth:login');
const toastCall = () => page(`return document.querySelector('[data-testid="incoming-call-toast"]')?.dataset.callSessionId ?? null;`);

before(async () => {
  daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], { stdio: 'ignore' });
  await waitFor(() => busNames().includes(`'${BUS_NAME}'`), 'the mock notification daemon');
  platform = await startDevPlatform(repoRoot, PORT);
  pulse = startNullPulse();
  await soundServerReady(pulse.server);
  app = await LumoApp.start(appBinary, undefined, { PULSE_SERVER: pulse.server });
});
after(async () => {
  await app?.stop();
  platform?.stop();
  pulse?.stop();
  daemon?.kill('SIGTERM');
});

it('signs the secretary in', async () => {
  await signInByQr(app, platform.base, SECRETARY);
  await waitFor(async () => (await page(`return !!document.querySelector('[data-room-id="${ROOM}"]');`)) === true, 'the room row', 300);
  await waitFor(async () => (await logins()).length === 1, 'the channel logged in');
  assert.equal(await banner(), null);
});

it('says the channel is lost when the server ends it, reconnects by itself and counts what comes after', async () => {
  await control('socket/cut', 'POST', { mode: 'namespace' });
  await waitFor(async () => (await banner()) === 'lost', 'the "lost" banner');
  await control('socket/restore', 'POST', {});
  await waitFor(async () => (await logins()).length === 2, 'the second login, with no focus or network event', 600);
  await waitFor(async () => (await banner()) === 'back', 'the "back" banner');
  execFileSync('import', ['-window', 'root', path.join(outDir, 'alerts-channel-back.png')]);
  const before = Number((await rowUnread(ROOM)) ?? 0);
  await control('chat/incoming', 'POST', { roomId: ROOM, message: { content: { text: '重新連線後的訊息' } } });
  await waitFor(async () => Number((await rowUnread(ROOM)) ?? 0) === before + 1, 'the row counting the message');
  await waitFor(async () => (await banner()) === null, 'the banner gone once "back" was said');
});

// The message sound's throttle: a play within 800 ms of the last one that played is dropped.
const THROTTLE_MS = 800;
const allowedSounds = (times) => {
  let last = Number.NEGATIVE_INFINITY;
  let played = 0;
  for (const at of times) {
    if (at - last < THROTTLE_MS) continue;
    played += 1;
    last = at;
  }
  return played;
};
const PLAY_FAILED = '[NotificationSoundService] 播放前景鈴聲失敗';
const appLog = () => {
  const file = path.join(app.logDir, 'app.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};

// Customer messages to rooms that are not open, `gaps` ms apart; the room changes every push.
// The gaps pace the pushes: they are the input, not a wait for an outcome.
async function pushPaced(gaps, text) {
  const times = [];
  const start = performance.now();
  let due = 0;
  for (let index = 0; index <= gaps.length; index += 1) {
    const wait = start + due - performance.now();
    if (wait > 0) await sleep(wait);
    const roomId = `room-svc-active-0${(index % 8) + 1}`;
    times.push(performance.now());
    const answer = await control('chat/incoming', 'POST', { roomId, message: { content: { text: `${text} ${index + 1}` } } });
    assert.ok(answer.ok, JSON.stringify(answer));
    due += gaps[index] ?? 0;
  }
  return times;
}

for (const { name, gaps } of [
  { name: 'in pairs 0.5 s apart, 2 s between pairs', gaps: [500, 2000, 500, 2000, 500, 2000, 500] },
  { name: '2 s apart', gaps: [2000, 2000, 2000, 2000, 2000, 2000, 2000] },
]) {
  it(`plays as many message sounds as the throttle allows for eight pushes ${name}`, async () => {
    const recording = recordNullSink(pulse);
    try {
      await recording.started();
      const recordingStart = performance.now();
      // The sound of a push of the case before may still be playing on a busy machine: the pushes
      // start once the sink has been quiet for half a second, and only what follows is counted.
      const quietFrom = await waitFor(() => recording.quietAfter(500), 'the sink quiet', 600);
      const since = Date.now();
      const times = await pushPaced(gaps, name);
      // The throttle sees the pushes when the page takes them, which on a busy machine is not
      // the pace they were sent at: the page's own times of taking them (logged with the
      // message's application to the list, in the same turn as the sound's decision) are what
      // the rule is applied to.
      const taken = await waitFor(() => {
        const at = [...appLog().matchAll(/\[(\d{13})\] \[ChatStore\] \[ChatListCounts\]\[message-apply\] \{"roomId":"room-svc-active-0/g)]
          .map((match) => Number(match[1]))
          .filter((ms) => ms >= since);
        return at.length >= times.length ? at : null;
      }, 'the page taking every push', 600);
      const expected = allowedSounds(taken);
      const lastPush = times.at(-1) - recordingStart;
      // what was heard once the recording holds 2 silent seconds after the last push and sound
      const heard = await waitFor(() => {
        const sounds = recording.sounds().filter((sound) => sound.start >= quietFrom);
        return recording.length() >= Math.max(lastPush, sounds.at(-1)?.end ?? 0) + 2000 ? sounds : null;
      }, 'two silent seconds after the last push', 600);
      assert.equal(
        heard.length,
        expected,
        `sounds ${JSON.stringify(heard)} for pushes at ${JSON.stringify(times.map((t) => Math.round(t - recordingStart)))}`,
      );
      assert.ok(!appLog().includes(PLAY_FAILED), 'a failed play logged');
    } finally {
      recording.stop();
    }
  });
}

it('rings for a call in a room that is open while the memos are shown', async () => {
  // the team room open in a window, then the memos in front
  await page(`location.hash = '#/messages?chatRoomId=${TEAM_ROOM}';`);
  await waitFor(async () => page(`return !!document.querySelector('[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"]');`), 'the team room window');
  await page(`location.hash = '#/todos';`);
  await waitFor(async () => !(await page(`return !!document.querySelector('[data-testid="chat-window"]');`)), 'the memos in front');
  const { call } = await control('calls/start', 'POST', { roomId: TEAM_ROOM, accountId: 'acc-demo-owner', form: 'notice' });
  await waitFor(async () => (await toastCall()) === call.callSessionId, 'the toast offering the call');
  execFileSync('import', ['-window', 'root', path.join(outDir, 'alerts-call-toast.png')]);
  await control('calls/end', 'POST', { callSessionId: call.callSessionId, event: 'Cancel' });
  await waitFor(async () => (await toastCall()) === null, 'the toast gone with the call');
});

it('tells the desktop of a call while "main" is hidden; the click shows the room on the messages view', async () => {
  assert.deepEqual(await app.invoke('hide_to_widget', {}), { ok: true, value: null });
  await waitFor(async () => !(await app.value('plugin:window|is_visible', { label: 'main' })), 'main hidden');
  const { call } = await control('calls/start', 'POST', { roomId: TEAM_ROOM, accountId: 'acc-demo-owner', form: 'notice' });
  const notify = await waitFor(() => {
    const calls = mockCall('GetCalls');
    return calls.includes("'Notify'") ? calls : null;
  }, 'the desktop notification of the call');
  assert.match(notify, /<'來電'>, <'[^']*正在語音通話'>/);
  assert.equal(await toastCall(), call.callSessionId);

  // the daemon numbers notifications from 1, and this is the first: the user clicks it
  mockCall('EmitSignal', BUS_NAME, 'ActionInvoked', 'us', "[<uint32 1>, <'default'>]");
  await waitFor(async () => await app.value('plugin:window|is_visible', { label: 'main' }), 'main shown again');
  await waitFor(async () => page(`return location.hash.startsWith('#/messages');`), 'the messages view');
  await waitFor(
    async () => page(`return !!document.querySelector('[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"]');`),
    'the room open on screen',
  );
  // the user looks at the room: its own banner offers the call, the toast stands aside
  await waitFor(async () => (await toastCall()) === null, 'the toast handing over to the room');
  execFileSync('import', ['-window', 'root', path.join(outDir, 'alerts-call-room.png')]);
});
