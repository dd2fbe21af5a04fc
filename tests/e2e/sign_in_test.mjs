// Signing in to the real application against the dev platform on the port the build's front end
// talks to: the QR code read from the window's pixels and answered by the phone's side, a tenant
// switch, a restart into the remembered account, logout, and a 403 at the tenant panel.
//   node sign_in_test.mjs <LumoDesktop> <repository root> <directory for the captured PNGs>
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import jsQR from 'jsqr';

import { LumoApp, captureWindow, freshHome, sqliteRows, startDevPlatform, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, outDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && outDir, 'usage: sign_in_test.mjs <LumoDesktop> <repository root> <png dir>');
const OWNER = 'acc-demo-owner';

const home = freshHome();
let platform;
let app;
before(async () => {
  platform = await startDevPlatform(repoRoot);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

const control = async (name, method, body) => {
  const response = await fetch(`${platform.base}/__control/${name}`, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  assert.ok(response.ok, `control ${name}: ${response.status}`);
  return response.json();
};

const page = (script, args = []) => app.driver.execute(script, args);
const hash = () => page('return location.hash;');

// Clicks the last element matching `selector` whose text matches `text` (a regex source), as
// the page's own click handler sees it: the last one belongs to the dialog opened last.
async function clickText(selector, text, count = 1) {
  const clicked = await waitFor(
    () =>
      page(
        `const [selector, text, count] = arguments;
         const matching = [...document.querySelectorAll(selector)].filter((el) => new RegExp(text).test(el.textContent.trim()));
         const found = matching.length >= count ? matching[matching.length - 1] : null;
         if (!found || found.disabled) return false;
         found.click();
         return true;`,
        [selector, text, count],
      ),
    `${selector} reading ${text}`,
  );
  assert.equal(clicked, true);
}

// Reads the QR code off the main window's pixels and answers it as the phone does: Scan, then
// Agree. Answers the once token it carried.
async function scanAndAgree(name) {
  await waitFor(() => page(`return !!document.querySelector('[data-login-mode="scan"] [data-login-url]');`), 'the QR code');
  const xid = visibleWindow('^LumoDesktop$');
  assert.ok(xid, 'the main window is on the display');
  const decoded = await waitFor(() => {
    const image = captureWindow(xid, path.join(outDir, `sign-in-${name}.png`));
    const rgba = new Uint8ClampedArray(image.width * image.height * 4);
    for (let i = 0, j = 0; i < image.rgb.length; i += 3, j += 4) {
      rgba[j] = image.rgb[i];
      rgba[j + 1] = image.rgb[i + 1];
      rgba[j + 2] = image.rgb[i + 2];
      rgba[j + 3] = 255;
    }
    return jsQR(rgba, image.width, image.height)?.data ?? null;
  }, 'a QR code in the window pixels');
  const url = new URL(decoded);
  assert.equal(url.pathname, '/open/login');
  const onceToken = url.searchParams.get('code');
  assert.ok(onceToken, decoded);
  // what the page drew is what it holds
  assert.equal(await page(`return document.querySelector('[data-login-mode="scan"] [data-login-url]').getAttribute('data-login-url');`), decoded);

  await control('qr', 'POST', { onceToken, accountId: OWNER, status: 'Scan' });
  await waitFor(() => page(`return document.querySelector('[data-qr-status]')?.dataset.qrStatus === 'scan';`), 'the scanned state');
  await control('qr', 'POST', { onceToken, accountId: OWNER, status: 'Agree' });
  return onceToken;
}

const sidebarTenant = () => page(`return document.querySelector('nav button[data-tenant-id]')?.dataset.tenantId ?? null;`);

async function openTenantPanel() {
  await page(`document.querySelector('nav button[data-tenant-id]').click();`);
  await waitFor(() => page(`return !!document.querySelector('[role="dialog"]');`), 'the tenant panel');
}

const accountDbFile = () => {
  const names = readdirSync(home.dataDir).filter((name) => /^lumo-.+\.db$/.test(name));
  assert.equal(names.length, 1, `account databases: ${names}`);
  return path.join(home.dataDir, names[0]);
};

it('signs in through the QR code read off the window and shows the sidebar', async () => {
  app = await LumoApp.start(appBinary, home);
  await waitFor(async () => (await hash()).startsWith('#/login'), 'the login page');
  await scanAndAgree('first');
  assert.equal(await waitFor(sidebarTenant, 'the sidebar'), 'tenant-demo');
  assert.doesNotMatch(await hash(), /^#\/login/);
  const [session] = sqliteRows(accountDbFile(), 'SELECT account_id, current_tenant_id FROM auth_sessions');
  assert.deepEqual(session, { account_id: OWNER, current_tenant_id: 'tenant-demo' });
});

// The lines of this run's log files, oldest file first.
function logLines() {
  return readdirSync(home.logDir)
    .filter((name) => name.endsWith('.log'))
    .sort()
    .flatMap((name) => readFileSync(path.join(home.logDir, name), 'utf8').split('\n'));
}

it('builds the tray and loads the widget\'s page only after the QR code is drawn', async () => {
  const lines = await waitFor(() => {
    const all = logLines();
    return all.some((line) => line.includes('[tray] phase=setup_tray_done')) &&
      all.some((line) => line.includes('[WidgetPosition] restore_start'))
      ? all
      : null;
  }, 'the tray and the widget page in the log');
  const first = (text) => lines.findIndex((line) => line.includes(text));
  const drawn = first('[LoginPage] QR code shown');
  assert.ok(drawn >= 0, 'the QR code was logged as drawn');
  assert.ok(first('[tray] phase=setup_tray_start') > drawn, 'the tray waits for the QR code');
  assert.ok(first('[WidgetPosition] restore_start') > drawn, "the widget's page waits for the QR code");
});

it('switches tenant: later requests carry the new x-tenant-id', async () => {
  await control('requests', 'DELETE');
  await openTenantPanel();
  await page(`document.querySelector('[role="dialog"] button[data-tenant-id="tenant-partner"]').click();`);
  await waitFor(async () => (await sidebarTenant()) === 'tenant-partner', 'the partner tenant in the sidebar');
  const switched = (await platform.requests()).find((entry) => entry.operationName === 'SwitchTenant');
  assert.ok(switched, 'SwitchTenant sent');
  assert.equal(switched.headers['x-tenant-id'], 'tenant-demo');

  // What the page asks from now on (the panel's refresh) goes to the new tenant.
  const seen = (await platform.requests()).length;
  await openTenantPanel();
  const later = await waitFor(async () => {
    const fresh = (await platform.requests()).slice(seen).filter((entry) => entry.kind === 'graphql');
    return fresh.some((entry) => entry.operationName === 'TenantRelations') ? fresh : null;
  }, 'the panel refresh after the switch');
  for (const entry of later) assert.equal(entry.headers['x-tenant-id'], 'tenant-partner', entry.operationName);
});

it('shows the remembered account after a restart and signs in with it', async () => {
  await app.stop();
  app = await LumoApp.start(appBinary, home);
  await waitFor(
    () => page(`return document.querySelector('[data-remembered-account]')?.dataset.rememberedAccount ?? null;`),
    'the remembered account',
  );
  assert.equal(await page(`return document.querySelector('[data-remembered-account]').dataset.rememberedAccount;`), OWNER);
  assert.equal(await hash(), '#/login');
  await page(`document.querySelector('[data-login-mode="remembered"] button').click();`);
  assert.ok(await waitFor(sidebarTenant, 'the sidebar after the remembered login'));
});

it('logs out: the session tables of the account database are empty', async () => {
  const file = accountDbFile();
  assert.equal(sqliteRows(file, 'SELECT COUNT(*) AS n FROM auth_sessions')[0].n, 1);
  await openTenantPanel();
  const logout = '^(登出|登出|Sign out)$';
  await clickText('[role="dialog"] li button', logout);
  // the confirmation's button, beside the panel's entry
  await clickText('[role="dialog"] button', logout, 2);
  await waitFor(async () => (await hash()) === '#/login', 'the login page after logout');
  await waitFor(() => sqliteRows(file, 'SELECT COUNT(*) AS n FROM auth_sessions')[0].n === 0, 'the session rows gone');
  for (const table of ['auth_sessions', 'auth_accounts', 'tenant_relations', 'tenant_employee_profiles']) {
    assert.deepEqual(sqliteRows(file, `SELECT COUNT(*) AS n FROM ${table}`), [{ n: 0 }], table);
  }
  assert.deepEqual(sqliteRows(path.join(home.dataDir, 'lumo.db'), "SELECT value FROM user_config WHERE key = 'current_user_id'"), []);
  // nothing remembered: the page asks for a QR scan
  await waitFor(() => page(`return !!document.querySelector('[data-login-mode="scan"]');`), 'the QR login');
});

it('lands on the QR login when the tenant panel meets a 403 "forbidden"', async () => {
  await scanAndAgree('again');
  await waitFor(sidebarTenant, 'the sidebar');
  await control('failures', 'POST', { kind: 'http403', operationName: 'TenantRelations', times: 1, msg: 'forbidden' });
  // The panel may close again before a poll sees it, so only the click is awaited here.
  await page(`document.querySelector('nav button[data-tenant-id]').click();`);
  await waitFor(async () => (await hash()) === '#/login?mode=scan', 'the QR login after the 403');
  // the route changes before the login page and its notice are drawn
  const text = await waitFor(async () => {
    const shown = await page('return document.body.innerText;');
    return /登入狀態已失效，請重新掃碼登入/.test(shown) ? shown : null;
  }, 'the expired-login notice');
  assert.doesNotMatch(text, /forbidden/i);
});
