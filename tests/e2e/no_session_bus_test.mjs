// Without a reachable session bus there is no launcher badge and no tray to reach: the unread
// count and the window commands still answer, and the main window shows.
//   node no_session_bus_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: no_session_bus_test.mjs <LumoDesktop>');

let app;
before(async () => {
  const nowhere = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/lumo-e2e-bus' };
  app = await LumoApp.start(appBinary, undefined, nowhere);
});
after(async () => {
  await app?.stop();
});

const log = () => readFileSync(path.join(app.logDir, 'app.log'), 'utf8');

it('answers update_unread_count and show_main_window with null', async () => {
  assert.equal(await app.value('update_unread_count', { unreadCount: 7 }), null);
  assert.equal(await app.value('update_unread_count', { unreadCount: 8 }), null);
  assert.equal(await app.value('show_main_window'), null);
  await waitFor(() => visibleWindow('^LumoDesktop$'), 'the main window mapped');
});

it('logs the missing bus once per outage and updates the tray', async () => {
  await waitFor(() => log().includes('[tray] phase=update_unread_count_done unread_count=8'), 'the tray update');
  // The tray is built once the first screen is drawn, which may come after the updates.
  await waitFor(() => log().includes('[tray] phase=setup_tray_done'), 'the tray');
  const text = log();
  assert.match(text, /\[tray\] phase=setup_tray_host_unavailable reason=no session bus: /);
  assert.equal(text.split('\n').filter((l) => l.includes('[window-unread] phase=update_dock_badge_failed error=')).length, 1);
});
