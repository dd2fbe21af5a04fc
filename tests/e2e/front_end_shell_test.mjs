// The front end inside the real shell: what the main window renders at start, and the widget
// window shown through the application's own window commands, with the unread badge that
// `update_unread_count` has it draw.
//   node front_end_shell_test.mjs <LumoDesktop> <directory for the captured PNGs>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, captureWindow, countColour, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, outDir] = process.argv.slice(2);
assert.ok(appBinary && outDir, 'usage: front_end_shell_test.mjs <LumoDesktop> <png dir>');

const BUTTON_BLUE = '#009fe8';
const BADGE_RED = '#ff4d4f';
const WIDGET_NAME = '^LumoDesktop Float$';

let app;
before(async () => {
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
});

it('renders the application into the React root of index.html', async () => {
  // The loading screen gives way to the router, which sends a signed-out start to the login page
  // (rendered beside the toaster), read once the page is there.
  const state = await waitFor(
    () =>
      app.driver.execute(`
        const root = document.getElementById('root');
        // the login page's own chunk may still be loading when the hash changes
        if (!root || !location.hash.startsWith('#/login') || !root.querySelector('[data-login-mode]')) return null;
        return {
          path: location.pathname, hash: location.hash, title: document.title,
          toaster: !!root.querySelector('section[aria-label^="Notifications"][aria-live="polite"]'),
          children: root.children.length,
        };`),
    'the login route',
  );
  assert.deepEqual(state, { path: '/index.html', hash: '#/login', title: 'LumoClient个人版', toaster: true, children: 2 });
});

const captures = [];
function capture(name) {
  const xid = visibleWindow(WIDGET_NAME);
  assert.ok(xid, 'the widget window is visible');
  const image = captureWindow(xid, path.join(outDir, `widget-${name}.png`));
  captures.push(name);
  return { blue: countColour(image, BUTTON_BLUE), red: countColour(image, BADGE_RED), image };
}

it('shows the widget through the window commands and draws the badge of update_unread_count', async () => {
  assert.equal(visibleWindow(WIDGET_NAME), null, 'the widget is hidden at start');
  // While main is shown the widget stays hidden, whatever the page asks.
  assert.deepEqual(await app.invoke('show_widget_window', {}), { ok: true, value: null });
  assert.equal(await app.value('plugin:window|is_visible', { label: 'widget' }), false);

  // Signed in (the session switch on), main hidden to the widget: the widget shows.
  assert.deepEqual(await app.invoke('set_widget_session_enabled', { enabled: true }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('hide_to_widget', {}), { ok: true, value: null });
  await waitFor(() => visibleWindow(WIDGET_NAME), 'the widget window on the display');
  assert.equal(await app.value('plugin:window|is_visible', { label: 'main' }), false);
  assert.deepEqual(await app.invoke('show_widget_window', {}), { ok: true, value: null });
  assert.equal(await app.value('plugin:window|is_visible', { label: 'widget' }), true);

  // The logo in the button colour, no badge yet.
  const before = await waitFor(() => {
    const c = capture('before');
    return c.blue > 20 ? c : null;
  }, 'the button colour in the widget');
  assert.equal(before.red, 0, 'no badge before any unread count');

  const drawn = {};
  for (const count of [7, 150]) {
    assert.deepEqual(await app.invoke('update_unread_count', { unreadCount: count }), { ok: true, value: null });
    drawn[count] = await waitFor(() => {
      const c = capture(`count-${count}`);
      // The badge for 150 reads "99+", wider than the one for 7.
      return c.red > 20 && (count === 7 || c.red > drawn[7].red) ? c : null;
    }, `the badge for ${count}`);
    assert.ok(drawn[count].blue > 20, 'the button is still drawn');
  }

  assert.deepEqual(await app.invoke('update_unread_count', { unreadCount: 0 }), { ok: true, value: null });
  await waitFor(() => capture('count-0').red === 0, 'the badge gone for 0');
});
