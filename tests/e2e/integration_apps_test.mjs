// Integration apps in the real application against the dev platform, as the demo owner: on
// "/integration-apps" an app is subscribed, its subscription settled, and an https webhook with
// events saved; the request log holds the server's event names.
//   node integration_apps_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { captureWindow, LumoApp, startDevPlatform, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, pngDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && pngDir, 'usage: integration_apps_test.mjs <LumoDesktop> <repository root> <png dir>');
const OWNER = 'acc-demo-owner';
const CARD = '#integration-app-crm-sync';

let app;
let platform;
const requests = async (operationName) =>
  (await platform.requests()).filter((entry) => entry.operationName === operationName);
const run = (script, args = []) => app.driver.execute(script, args);
// Clicks the element under `scope` whose text (or label text) is `text`.
const clickText = (scope, selector, text) =>
  run(
    `const root = document.querySelector(arguments[0]);
     if (!root) return false;
     const found = [...root.querySelectorAll(arguments[1])].find((el) => el.textContent.trim() === arguments[2]);
     if (!found || found.disabled) return false;
     found.click();
     return true;`,
    [scope, selector, text],
  );

before(async () => {
  platform = await startDevPlatform(repoRoot);
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

it('signs the owner in and opens "/integration-apps"', async () => {
  const onceToken = await waitFor(async () => {
    const polls = await requests('LoginWithQRcode');
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, 'the QR login poll');
  await platform.control('qr', 'POST', { onceToken, accountId: OWNER, status: 'Agree' });
  await waitFor(() => run(`return Boolean(document.querySelector('nav [data-tenant-id]'));`), 'the signed-in shell', 30000);
  await run(`window.location.hash = '#/integration-apps'; return true;`);
  await waitFor(() => run(`return Boolean(document.querySelector(arguments[0]));`, [CARD]), 'the CRM Sync card', 30000);
});

it('subscribes the app; the subscription stays pending until the platform settles it', async () => {
  assert.ok(await waitFor(() => clickText(CARD, 'button', '訂閱'), 'the subscribe button'));
  const [install] = await waitFor(async () => {
    const sent = await requests('InstallTenantIntegrationApp');
    return sent.length ? sent : null;
  }, 'the install request');
  assert.deepEqual(install.variables, { input: { appId: 'crm-sync', tenantId: 'tenant-demo' } });
  await waitFor(
    () => run(`return document.querySelector(arguments[0] + ' [data-field="status"]')?.textContent === '訂閱中';`, [CARD]),
    'the pending status',
  );
  const list = await platform.control('requests');
  assert.ok(list.some((entry) => entry.operationName === 'TenantIntegrationApps'));
});

it('saves an https webhook and events in the server form', async () => {
  assert.ok(await waitFor(() => clickText(CARD, 'button', '更新配置'), 'the configure button'));
  const form = 'form[aria-label="更新安裝配置"]';
  await waitFor(() => run(`return Boolean(document.querySelector(arguments[0]));`, [form]), 'the configure dialog');
  await run(
    `const input = document.querySelector(arguments[0] + ' input[type="url"]');
     const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     setter.call(input, ' https://hooks.lumo.test/crm ');
     input.dispatchEvent(new Event('input', { bubbles: true }));
     return true;`,
    [form],
  );
  for (const event of ['service_number.member_added', 'session.message.created']) {
    assert.ok(await clickText(form, 'label', event), event);
  }
  assert.ok(await waitFor(() => clickText(form, 'button', '儲存配置'), 'the save button'));
  const [update] = await waitFor(async () => {
    const sent = await requests('UpdateTenantIntegrationApp');
    return sent.length ? sent : null;
  }, 'the update request');
  assert.equal(update.variables.input.webhookUrl, 'https://hooks.lumo.test/crm');
  assert.deepEqual(update.variables.input.subscribedEvents, ['service_number.member_added', 'session.message.created']);
  await waitFor(() => run(`return !document.querySelector(arguments[0]);`, [form]), 'the dialog closing');
  const xid = await waitFor(() => visibleWindow('Lumo'), 'the main window');
  captureWindow(xid, path.join(pngDir, 'integration-apps.png'));
});
