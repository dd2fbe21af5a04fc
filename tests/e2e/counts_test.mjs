// The unread counts the user sees agree, in the real shell against the dev platform: the tray's
// label (its StatusNotifierItem property), the launcher badge (the last
// com.canonical.Unity.LauncherEntry "Update" signal), the sidebar's "messages" badge and the
// room rows all come to the platform's own per-room counts: after sign-in, after customer
// messages, after the user reads a room and after a room moves to the processed list.
//   dbus-run-session -- node counts_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, it } from 'node:test';

import { LumoApp, openRoomFromList, signInByQr, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: counts_test.mjs <LumoDesktop> <repository root>');

const SECRETARY = 'acc-demo-agent';
const TENANT = 'tenant-demo';
// the rooms whose unread messages the messages tab counts
const TAB_TYPES = new Set(['services', 'linegroup', 'systemchatroom', 'system']);

let platform;
let app;
let monitor;
let signals = '';
const page = (script, args = []) => app.driver.execute(script, args);
const gdbus = (...args) => execFileSync('gdbus', args, { encoding: 'utf8' });

// The platform's counts: each room's, and the messages tab's (the sum over the tab's rooms).
async function platformCounts() {
  const rooms = (await platform.control('chat/rooms')).filter((room) => room.tenantId === TENANT && room.status !== 'Delete');
  const byRoom = Object.fromEntries(rooms.map((room) => [room.id, room.unreadCount ?? 0]));
  const tab = rooms
    .filter((room) => TAB_TYPES.has(String(room.type).toLowerCase().replace(/[^a-z]/g, '')))
    .reduce((sum, room) => sum + (room.unreadCount ?? 0), 0);
  return { byRoom, tab };
}

// The tray's label beside the icon: empty at 0, the count up to 99.
function trayLabel() {
  const names = gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames');
  const item = /'(org\.kde\.StatusNotifierItem-\d+-\d+)'/.exec(names)?.[1];
  if (!item) return null;
  const answer = gdbus('call', '--session', '--dest', item, '--object-path', '/StatusNotifierItem', '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'XAyatanaLabel');
  return /<'([^']*)'>/.exec(answer)?.[1] ?? null;
}

// The count of the last launcher "Update" signal (0 when it hides the count), null before any.
function launcherCount() {
  const updates = [...signals.matchAll(/string "count"\s+variant\s+int64 (\d+)\s+\)\s+dict entry\(\s+string "count-visible"\s+variant\s+boolean (true|false)/g)];
  const last = updates.at(-1);
  return last ? (last[2] === 'true' ? Number(last[1]) : 0) : null;
}

// The sidebar's badge and the unread badge of every row of the list tab named `tab`.
const shown = (tab) =>
  page(
    `const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith(arguments[0]));
     if (!tab) return null;
     if (tab.getAttribute('aria-selected') !== 'true') { tab.click(); return null; }
     const rows = {};
     for (const row of document.querySelectorAll('[data-testid="room-list"] [data-room-id]'))
       rows[row.dataset.roomId] = Number(row.querySelector('[data-testid="room-unread"]')?.textContent ?? 0);
     return { sidebar: Number(document.querySelector('[data-badge="messages"]')?.textContent ?? 0), rows };`,
    [tab],
  );

// Waits until the four agree with the platform: the tray, the launcher and the sidebar show the
// messages tab's count and every row of `tab` its room's count (the rows of `rooms` among them).
async function countsAgree(tab, rooms = []) {
  let last = null;
  try {
    return await waitFor(async () => {
      const expected = await platformCounts();
      const seen = await shown(tab);
      last = { expected: expected.tab, tray: trayLabel(), launcher: launcherCount(), ...seen };
      if (!seen) return null;
      const rowsAgree = Object.entries(seen.rows).every(([id, count]) => count === expected.byRoom[id]);
      const listed = rooms.every((id) => id in seen.rows);
      const label = expected.tab === 0 ? '' : expected.tab > 99 ? '99+' : String(expected.tab);
      const agree = last.tray === label && last.launcher === expected.tab && seen.sidebar === expected.tab && rowsAgree && listed;
      return agree ? { ...expected, ...seen } : null;
    }, `the counts of the "${tab}" list to agree`, 300);
  } catch (error) {
    throw new Error(`${error.message}; last seen ${JSON.stringify(last)}`);
  }
}

before(async () => {
  platform = await startDevPlatform(repoRoot);
  monitor = spawn('dbus-monitor', ['--session', "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  monitor.stdout.on('data', (chunk) => (signals += chunk));
  // dbus-monitor reports its own name lost once it has become a monitor
  await waitFor(() => signals.includes('member=NameLost'), 'the D-Bus monitor');
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  monitor?.kill('SIGTERM');
  await platform?.stop();
});

it('shows the platform counts after sign-in', async () => {
  await signInByQr(app, platform.base, SECRETARY);
  const counts = await countsAgree('服務中');
  // the seeded rooms carry unread messages, so the agreement is not that of empty badges
  assert.ok(counts.tab > 0, JSON.stringify(counts));
});

it('keeps the counts together through a burst of customer messages', async () => {
  // back to back: each Create carries the account's badge, one higher than the one before
  const rooms = ['01', '05', '05', '07', '01', '07', '05', '01', '07', '05'].map((n) => `room-svc-active-${n}`);
  for (const roomId of rooms) {
    const answer = await platform.control('chat/incoming', 'POST', { roomId, message: { content: { text: '請問' } } });
    assert.ok(answer.ok, JSON.stringify(answer));
  }
  const counts = await countsAgree('服務中', ['room-svc-active-01', 'room-svc-active-05', 'room-svc-active-07']);
  assert.equal(counts.rows['room-svc-active-05'], 4);
});

it('lowers every count when the user reads a room', async () => {
  const before = await platformCounts();
  await openRoomFromList(app, 'room-svc-active-05');
  await waitFor(async () => (await platformCounts()).byRoom['room-svc-active-05'] === 0, 'the read on the platform', 300);
  const counts = await countsAgree('服務中');
  assert.equal(counts.byRoom['room-svc-active-05'], 0);
  assert.equal(counts.tab, before.tab - before.byRoom['room-svc-active-05']);
});

it('keeps the counts when a room with unread messages moves to the processed list', async () => {
  const answer = await platform.control('service/act', 'POST', {
    accountId: 'acc-demo-owner',
    operation: 'AgentStop',
    request: { roomId: 'room-svc-active-07' },
  });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const counts = await countsAgree('已處理', ['room-svc-active-07']);
  assert.ok(counts.rows['room-svc-active-07'] > 0, JSON.stringify(counts));
  await countsAgree('服務中');
});
