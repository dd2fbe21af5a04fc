// Makes the user manual's slides: the real application against the dev platform, walked through
// what the manual explains (signing in, serving a customer, handing over, searching, calling,
// taking a screenshot, the help entry), each step's window captured, scaled and reduced to a
// small palette PNG in frontend/public/manual/assets/. Run through scripts/manual-shots, which
// provides the virtual display, the session bus and the network namespace.
//   node scripts/manual-shots.mjs <LumoDesktop> <repository root> <output dir>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import {
  LumoApp,
  clickButtonIn,
  clickByText,
  openRoomFromList,
  setFieldValue,
  sleep,
  startDevPlatform,
  startNullPulse,
  visibleWindow,
  waitFor,
  whenPainted,
} from '../tests/e2e/app_driver.mjs';

const [appBinary, repoRoot, outDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && outDir, 'usage: manual-shots.mjs <LumoDesktop> <repository root> <output dir>');

const SECRETARY = 'acc-demo-agent';
const OWNER = 'acc-demo-owner';
const CUSTOMER_ROOM = 'room-svc-active-03';
const TEAM_ROOM = 'room-demo-members';
// The slides' width: the window's 1280 logical pixels scaled down, still readable.
const SLIDE_WIDTH = 960;

const raw = mkdtempSync(path.join(tmpdir(), 'lumo-manual-shots-'));
mkdirSync(outDir, { recursive: true });

const pulse = startNullPulse();
const platform = await startDevPlatform(repoRoot);
const app = await LumoApp.start(appBinary, undefined, { PULSE_SERVER: pulse.server });
await app.driver.request('POST', app.driver.session('/window/rect'), { width: 1280, height: 800 });

const page = (script, args = []) => app.driver.execute(script, args);
const requests = async (name) => (await platform.requests()).filter((entry) => entry.operationName === name);
const clickText = (selector, text) => clickByText(app, selector, text);
const clickWhenThere = (selector, text) => waitFor(() => clickText(selector, text), `"${text}" under ${selector}`, 300);
const shown = (selector) => waitFor(() => page('return !!document.querySelector(arguments[0]);', [selector]), selector, 300);
const setValue = (selector, value) => setFieldValue(app, selector, value);
const pressKey = (selector, key, extra = {}) =>
  page(
    `const target = arguments[0] ? document.querySelector(arguments[0]) : window;
     target.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[1], bubbles: true, ...arguments[2] }));
     return true;`,
    [selector, key, extra],
  );

// Captures the main window (or the whole screen) as slide `name`: scaled to SLIDE_WIDTH, reduced
// to a 256-colour palette, metadata stripped.
async function shot(name, { screen = false } = {}) {
  await whenPainted(app);
  // the compositor shows the frame the page painted on its next vertical blank
  await sleep(300);
  const source = path.join(raw, `${name}.png`);
  const xid = screen ? 'root' : visibleWindow('^LumoDesktop$');
  assert.ok(xid, 'the main window is mapped');
  execFileSync('import', ['-window', xid, source]);
  execFileSync('convert', [
    source,
    '-resize', `${SLIDE_WIDTH}x>`,
    '-strip',
    '-dither', 'None',
    '-colors', '256',
    '-define', 'png:compression-level=9',
    '-define', 'png:exclude-chunks=date,time',
    `PNG8:${path.join(outDir, `${name}.png`)}`,
  ]);
  console.log(`[manual-shots] ${name}.png`);
}

try {
  // Signing in: the QR code the phone app scans.
  await shown('[data-login-mode="scan"] [data-login-url]');
  await shot('sign-in-qr');
  const onceToken = await waitFor(async () => (await requests('LoginWithQRcode')).at(-1)?.variables?.request?.onceToken ?? null, 'the QR poll');
  await platform.control('qr', 'POST', { onceToken, accountId: SECRETARY, status: 'Agree' });
  await waitFor(() => page('return location.hash.startsWith("#/messages");'), 'the messages view', 600);
  await waitFor(() => page(`return document.querySelectorAll('[data-testid="room-list"] [data-room-id]').length > 3;`), 'the room list', 300);
  await shot('messages');

  // Serving a customer: the customer writes, opening the room takes the service, a reply.
  await platform.control('customer/message', 'POST', { customerId: `contact-${CUSTOMER_ROOM}`, text: '請問營業時間？', route: 'distribute' });
  const chat = `[data-testid="chat-window"][data-room-id="${CUSTOMER_ROOM}"]`;
  await openRoomFromList(app, CUSTOMER_ROOM);
  await shown(`${chat} [data-testid="service-bar"]`);
  await waitFor(async () => (await requests('AgentStart')).length === 1, 'the service taken', 120);
  await setValue(`${chat} textarea`, '您好，我們每天早上九點開門。');
  await pressKey(`${chat} textarea`, 'Enter');
  await waitFor(async () => (await requests('SendMessage')).length === 1, 'the reply sent');
  await waitFor(() => page('return document.querySelector(arguments[0])?.textContent.includes("九點開門");', [chat]), 'the reply shown');
  await shot('serve-customer');

  // Taking a screenshot: the composer's button, the selection overlay over the screen.
  await waitFor(
    () => page(`const b = [...document.querySelectorAll(arguments[0] + ' [data-testid="composer"] button')].find((el) => (el.getAttribute('aria-label') ?? '').startsWith('截圖')); b?.click(); return !!b;`, [chat]),
    'the screenshot button',
  );
  await waitFor(() => visibleWindow('^LumoDesktop screenshot overlay$'), 'the selection overlay', 300);
  // a region chosen with the mouse brings up the tools
  execFileSync('xdotool', ['mousemove', '620', '260', 'mousedown', '1', 'mousemove', '900', '420', 'mousemove', '1160', '520', 'mouseup', '1']);
  await sleep(300);
  await shot('screenshot', { screen: true });
  execFileSync('xdotool', ['key', 'Escape']);
  await waitFor(() => !visibleWindow('^LumoDesktop screenshot overlay$'), 'the overlay closed', 300);

  // Handing over: the reasons, then the colleague continuing.
  await clickWhenThere(`${chat} button`, '換手');
  await clickWhenThere('[role="dialog"] label', '我有事必須離席');
  await shot('handover-dialog');
  await clickWhenThere('[role="dialog"] button', '送出');
  await waitFor(async () => (await requests('TransferStart')).length === 1, 'the handover requested');
  await platform.control('service/act', 'POST', { accountId: OWNER, operation: 'TransferComplete', request: { roomId: CUSTOMER_ROOM } });
  await waitFor(() => page('return document.querySelector(arguments[0])?.textContent.includes("已接續");', [chat]), 'who continued');
  await shot('handover-done');
  // the notice of the handover leaves before the next steps are shown
  await waitFor(() => page("return !document.querySelector('[data-sonner-toast]');"), 'the notices gone', 300);

  // Searching: Ctrl+K opens the global search (once the view has installed its shortcut).
  await waitFor(async () => {
    await pressKey(null, 'k', { ctrlKey: true });
    return page('return !!document.querySelector(\'input[name="globalSearch"]\');');
  }, 'the search panel');
  await setValue('input[name="globalSearch"]', '報價');
  await waitFor(() => page(`return [...document.querySelectorAll('[role="tab"]')].some((tab) => /\\(\\d+\\)/.test(tab.textContent));`), 'the counts');
  await shot('search');
  await pressKey('input[name="globalSearch"]', 'Escape');
  await waitFor(() => page('return !document.querySelector(\'input[name="globalSearch"]\');'), 'the search closed');

  // Help: the tenant panel's entry, and the manual it opens.
  await page(`document.querySelector('nav button[data-tenant-id]').click();`);
  await shown('[role="dialog"]');
  await shot('tenant-panel');
  await pressKey('body', 'Escape');
  await waitFor(() => page("return !document.querySelector('[role=\"dialog\"]');"), 'the panel closed');

  // Calling: the team room's call button, the call window connected.
  await openRoomFromList(app, TEAM_ROOM);
  const team = `[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"]`;
  await shown(team);
  await waitFor(() => clickButtonIn(app, team, '開始通話'), 'the call button', 300);
  await waitFor(() => page(`return document.querySelector('[data-call-window]')?.getAttribute('aria-label') === '語音通話中';`), 'the call connected', 300);
  await shot('call');
  await waitFor(() => clickButtonIn(app, '[data-call-window] footer', '離開通話'), 'the hang-up button');
  await waitFor(() => page("return !document.querySelector('[data-call-window]');"), 'the call ended', 300);
} finally {
  await app.stop();
  await platform.stop();
  pulse.stop();
  rmSync(raw, { recursive: true, force: true });
}
