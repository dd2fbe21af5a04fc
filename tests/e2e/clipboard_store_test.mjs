// A copied screenshot outlives the application: the screen captured through the screenshot
// commands and copied as the front end copies it, the application quit with its shortcut, and
// the clipboard manager of the display (lumo_e2e_clipboard_manager) holds the image's pixels.
//   node clipboard_store_test.mjs <LumoDesktop> <clipboard manager>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, it } from 'node:test';

import { appPids, LumoApp, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, managerBinary] = process.argv.slice(2);
assert.ok(appBinary && managerBinary, 'usage: clipboard_store_test.mjs <LumoDesktop> <clipboard manager>');

const work = mkdtempSync(path.join(tmpdir(), 'lumo-e2e-clipboard-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

// The PNG's pixels as RGBA bytes through ImageMagick, so two encodings of one image compare alike.
function pixels(png) {
  const file = path.join(work, 'pixels.png');
  writeFileSync(file, png);
  const size = execFileSync('convert', [file, '-format', '%w %h', 'info:'], {
    encoding: 'utf8',
  }).trim();
  const rgba = execFileSync('convert', [file, '-depth', '8', 'rgba:-'], {
    maxBuffer: 64 * 1024 * 1024,
  });
  return { size, rgba };
}

// The manager, once it owns its selection; `result()` answers its exit status and output once it
// has ended, else null.
async function startManager(outFile) {
  const child = spawn(managerBinary, [outFile], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  let result = null;
  child.stdout.on('data', (chunk) => (output += String(chunk)));
  child.on('exit', (status) => (result = { status, output }));
  await waitFor(() => {
    if (result) throw new Error(`the clipboard manager ended before it was ready: ${output}`);
    return output.startsWith('ready\n');
  }, 'the clipboard manager');
  return { child, result: () => result, output: () => output };
}

let manager;
after(() => manager?.child.kill());

it('hands the copied screenshot to the clipboard manager when the application quits', async () => {
  const kept = path.join(work, 'kept.png');
  manager = await startManager(kept);
  const app = await LumoApp.start(appBinary);
  try {
    await waitFor(() => visibleWindow('^LumoDesktop$'), 'the main window on the display');
    const start = await app.value('start_screenshot_session', {
      hideCurrentWindow: false,
    });
    const display = start.displays[0];
    const confirmed = await app.value('confirm_screenshot_selection', {
      sessionId: start.sessionId,
      displayId: display.id,
      rect: { x: 0, y: 0, width: display.width, height: display.height },
      annotations: [],
    });
    assert.equal(
      await app.value('write_image_clipboard', {
        imageBase64: confirmed.imageBase64,
      }),
      null,
    );

    const main = visibleWindow('^LumoDesktop$');
    try {
      execFileSync('xdotool', ['windowactivate', '--sync', main]);
    } catch {
      execFileSync('xdotool', ['windowfocus', '--sync', main]);
    }
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+q']);
    await waitFor(() => appPids(appBinary, app.home).length === 0, 'the application to end after quitting');
    // The application waits for the manager's answer before it ends: the manager is done too.
    const { status, output } = await waitFor(manager.result, 'the clipboard manager to end').catch((error) => {
      throw new Error(`${error.message}; it said: ${JSON.stringify(manager.output())}`);
    });
    assert.equal(status, 0, `the clipboard manager kept nothing: ${output}`);
    assert.match(output, /^offered:.* image\/png( |$)/m);

    const copied = pixels(Buffer.from(confirmed.imageBase64, 'base64'));
    const stored = pixels(readFileSync(kept));
    assert.equal(stored.size, `${display.width} ${display.height}`);
    assert.equal(stored.size, copied.size);
    assert.ok(stored.rgba.equals(copied.rgba), 'the clipboard manager holds the copied pixels');
  } finally {
    await app.driver.stop().catch(() => undefined);
    await app.stop();
  }
});
