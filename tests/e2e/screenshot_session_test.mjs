// A screenshot through the commands the front end calls: the main window painted one colour is
// in the capture unless the start hides it; the confirmation answers the rectangle's PNG, shows
// the main window again and ends the session.
//   node screenshot_session_test.mjs <LumoDesktop> <png dir>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, captureWindow, countColour, focusedWindow, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, outDir] = process.argv.slice(2);
assert.ok(appBinary && outDir, 'usage: screenshot_session_test.mjs <LumoDesktop> <png dir>');

const MAIN_NAME = '^LumoDesktop$';
const PAINT = '#ff00ff';

// The PNG's pixels through ImageMagick, as captureWindow gives them.
function pngPixels(base64, name) {
  const file = path.join(outDir, name);
  writeFileSync(file, Buffer.from(base64, 'base64'));
  const size = execFileSync('convert', [file, '-format', '%w %h', 'info:'], { encoding: 'utf8' }).trim().split(' ').map(Number);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 * 1024 * 1024 });
  return { width: size[0], height: size[1], rgb };
}

// Paints every element of the main page (the page may have rendered anew since the last time).
async function paintMainPage() {
  await waitFor(
    () =>
      app.driver.execute(
        `if (!document.getElementById('e2e-paint')) {
           const style = document.createElement('style');
           style.id = 'e2e-paint';
           style.textContent = 'html, body, body * { background: ${PAINT} !important; color: ${PAINT} !important; }';
           document.documentElement.appendChild(style);
         }
         return getComputedStyle(document.body).backgroundColor === 'rgb(255, 0, 255)';`,
      ),
    'the painted main page',
  );
}

const appLog = () => {
  const file = path.join(app.logDir, 'app.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};

async function capture(hideCurrentWindow, name) {
  await paintMainPage();
  // The window system shows the colour (as another program sees it) before the session starts.
  await waitFor(() => {
    const xid = visibleWindow(MAIN_NAME);
    return xid && countColour(captureWindow(xid, path.join(outDir, 'screenshot-main.png')), PAINT, 2) > 10000;
  }, 'the painted main window on the display');
  const start = await app.value('start_screenshot_session', { hideCurrentWindow });
  assert.match(start.sessionId, /^screenshot-\d+$/);
  assert.ok(start.displays.length >= 1);
  const display = start.displays[0];
  assert.equal(display.name, null);
  const rect = { x: 0, y: 0, width: display.width, height: display.height };
  const confirmed = await app.value('confirm_screenshot_selection', {
    sessionId: start.sessionId,
    displayId: display.id,
    rect,
    annotations: [],
  });
  assert.equal(confirmed.width, display.width);
  assert.equal(confirmed.height, display.height);
  const image = pngPixels(confirmed.imageBase64, name);
  assert.equal(image.width, display.width);
  return { start, display, rect, image };
}

let app;
before(async () => {
  app = await LumoApp.start(appBinary);
  await waitFor(() => visibleWindow(MAIN_NAME), 'the main window on the display');
});
after(async () => {
  await app?.stop();
});

it('captures the painted main window when it stays visible', async () => {
  const { image } = await capture(false, 'screenshot-visible.png');
  assert.ok(countColour(image, PAINT, 2) > 10000, 'the main page colour is in the capture');
});

it('keeps the hidden main window out of the capture and shows it again on confirm', async () => {
  const { start, display, rect, image } = await capture(true, 'screenshot-hidden.png');
  assert.equal(countColour(image, PAINT, 2), 0, 'no main page pixel in the capture');
  await waitFor(() => visibleWindow(MAIN_NAME), 'the main window shown again');

  const again = await app.invoke('confirm_screenshot_selection', {
    sessionId: start.sessionId,
    displayId: display.id,
    rect,
  });
  assert.equal(again.ok, false);
  assert.deepEqual(again.error, { code: 'captureFailed', message: 'screenshot session not found' });
});

it('cancels any id, answering null', async () => {
  const start = await app.value('start_screenshot_session', {});
  assert.equal(await app.value('cancel_screenshot_session', { sessionId: start.sessionId }), null);
  assert.equal(await app.value('cancel_screenshot_session', { sessionId: start.sessionId }), null);
  assert.equal(await app.value('cancel_screenshot_session', {}), null);
});

it('opens the overlay over a session: a dragged selection confirmed with Return becomes a PNG of its size', async () => {
  const start = await app.value('start_screenshot_session', {});
  // The overlay answers only once the user is done: keep its promise in the page meanwhile.
  await app.driver.execute(
    `window.__e2eOverlay = null;
     window.__LUMO__.invoke('open_native_screenshot_overlay', { sessionId: arguments[0], allowSend: false }).then(
       (value) => { window.__e2eOverlay = { ok: true, value }; },
       (error) => { window.__e2eOverlay = { ok: false, error }; });`,
    [start.sessionId],
  );
  const overlay = await waitFor(() => visibleWindow('^LumoDesktop screenshot overlay$'), 'the overlay window');
  // It takes the pointer and the keys once it holds the seat, and then gives itself the input focus.
  await waitFor(() => focusedWindow() === overlay, 'the input focus on the overlay');
  await waitFor(() => appLog().includes('[ScreenshotOverlay] event=first-frame'), 'the first frame of the overlay');
  execFileSync('xdotool', ['mousemove', '200', '150', 'mousedown', '1', 'mousemove', '300', '240', 'mousemove', '420', '330', 'mouseup', '1']);
  execFileSync('xdotool', ['key', 'Return']);
  const answer = await waitFor(() => app.driver.execute('return window.__e2eOverlay;'), 'the overlay answer');
  assert.equal(answer.ok, true, JSON.stringify(answer.error));
  assert.equal(answer.value.action, 'preview');
  assert.deepEqual(answer.value.rect, { x: 200, y: 150, width: 220, height: 180 });
  assert.deepEqual(answer.value.annotations, []);
  assert.equal(visibleWindow('^LumoDesktop screenshot overlay$'), null);

  const confirmed = await app.value('confirm_screenshot_selection', {
    sessionId: start.sessionId,
    displayId: answer.value.displayId,
    rect: answer.value.rect,
    annotations: answer.value.annotations,
  });
  const image = pngPixels(confirmed.imageBase64, 'screenshot-overlay.png');
  assert.equal(image.width, 220);
  assert.equal(image.height, 180);
});
