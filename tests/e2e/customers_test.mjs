// The customers view of the real application against the dev platform, as the demo owner: the
// favourites tab, a VIP mark, a remark, a new tag, a pushed VIP removal and a card opening its
// room.
//   node customers_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, signInByQr, sqliteRows, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: customers_test.mjs <LumoDesktop> <repository root>');

// this test's own dev platform server (startDevPlatform)
let PLATFORM;
const OWNER = 'acc-demo-owner';
const SN = 'sn-demo-boss';

let app;
let platform;
const control = async (route, body) => {
  const response = await fetch(`${PLATFORM}/__control/${route}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
};
const requests = async (operationName) =>
  (await control('requests')).filter((entry) => entry.operationName === operationName);
const rows = (sql) => {
  try {
    return sqliteRows(path.join(app.dataDir, 'lumo-acc-demo-owner.db'), sql);
  } catch {
    return [];
  }
};
const cards = () =>
  app.driver.execute(
    `return [...document.querySelectorAll('aside [data-customer-id]')].map((card) => ({
      id: card.dataset.customerId,
      vip: Boolean(card.querySelector('[data-testid="vip-badge"]')),
    }));`,
  );
const clickText = (selector, text) =>
  app.driver.execute(
    `const found = [...document.querySelectorAll(arguments[0])].find((el) => el.textContent.trim() === arguments[1]);
     if (!found) return false;
     found.click();
     return true;`,
    [selector, text],
  );
const typeInto = (selector, value, enter = false) =>
  app.driver.execute(
    `const input = document.querySelector(arguments[0]);
     const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     setter.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));
     if (arguments[2]) input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
     return true;`,
    [selector, value, enter],
  );
const menuAction = async (customerId, text) => {
  await app.driver.click(`[data-customer-id="${customerId}"] button[aria-haspopup="menu"]`);
  assert.ok(await waitFor(() => clickText(`[data-customer-id="${customerId}"] [role="menuitem"]`, text), text));
};

before(async () => {
  platform = await startDevPlatform(repoRoot);
  PLATFORM = platform.base;
  app = await LumoApp.start(appBinary);
  // the first start of a sanitised build under load takes a while
  await signInByQr(app, PLATFORM, OWNER);
  // the chat rooms of the login are stored before the customers view opens
  await waitFor(() => rows("SELECT 1 FROM chat_rooms WHERE id = 'room-svc-active-04'").length === 1, 'the rooms', 300);
  await app.driver.execute('location.hash = "#/customers"; return true;');
});
after(async () => {
  await app?.stop();
  await platform?.stop();
});

it('lists the owner’s favourites under "收藏", newest first', async () => {
  const expected = ['cust-054', 'cust-053', 'cust-052', 'cust-051', 'cust-050', 'cust-hostile', 'contact-room-svc-active-04', 'contact-room-svc-active-01'];
  await waitFor(async () => (await cards()).map((card) => card.id).join() === expected.join(), 'the favourites', 300);
});

it('marks a card VIP', async () => {
  await menuAction('cust-050', '設為 VIP');
  await waitFor(async () => (await requests('VipBindLabelObject')).length === 1, 'VipBindLabelObject');
  await waitFor(() => rows("SELECT is_vip FROM clients WHERE id = 'cust-050'")[0]?.is_vip === 1, 'is_vip 1');
  assert.deepEqual(rows("SELECT client_id, service_number_id FROM vip_contacts WHERE client_id = 'cust-050'"), [
    { client_id: 'cust-050', service_number_id: SN },
  ]);
  await waitFor(async () => (await cards()).find((card) => card.id === 'cust-050')?.vip === true, 'the VIP badge');
});

it('saves a remark to the customer, the client and the room', async () => {
  await menuAction('contact-room-svc-active-04', '查看資料');
  // the remark dialog renders after the click, and a refresh of the panel that lands meanwhile can
  // close it again: open it and type until the typed remark stands in it
  const remarkDialog = '[role="dialog"][aria-label="設置備註名"]';
  await waitFor(async () => {
    if (!(await app.driver.execute(`return !!document.querySelector(arguments[0]);`, [`${remarkDialog} input`]))) {
      await clickText('button', '＋ 設置備註名');
      return false;
    }
    await typeInto(`${remarkDialog} input`, '老朋友');
    return app.driver.execute(`return document.querySelector(arguments[0])?.value === '老朋友';`, [`${remarkDialog} input`]);
  }, 'the typed remark');
  assert.ok(await clickText(`${remarkDialog} button`, '儲存'));
  await waitFor(async () => (await requests('UpdateTenantContact')).length === 1, 'UpdateTenantContact');
  const [sent] = await requests('UpdateTenantContact');
  assert.deepEqual(sent.variables, { request: { id: 'contact-room-svc-active-04', alias: '老朋友' } });
  await waitFor(() => rows("SELECT remark_name FROM customers WHERE id = 'contact-room-svc-active-04'")[0]?.remark_name === '老朋友', 'remark_name');
  assert.deepEqual(rows("SELECT alias FROM clients WHERE id = 'contact-room-svc-active-04'"), [{ alias: '老朋友' }]);
  assert.deepEqual(rows("SELECT name FROM chat_rooms WHERE id = 'room-svc-active-04'"), [{ name: '老朋友' }]);
});

it('creates a new tag, binds it and stores the binding', async () => {
  assert.ok(await waitFor(() => clickText('button', '編輯標籤'), 'the tag editor'));
  // the new tag is typed until it stands among the staged ones (an input that comes before the
  // editor's handlers take it is lost)
  const staged = () =>
    app.driver.execute(
      `return [...document.querySelectorAll('[data-testid="tag-editor"] span')].some((chip) => chip.firstChild?.textContent === arguments[0]);`,
      ['展會名單'],
    );
  await waitFor(async () => {
    if (await staged()) return true;
    await typeInto('[data-testid="tag-editor"] input', '展會名單', true);
    return staged();
  }, 'the new tag staged');
  assert.ok(await waitFor(() => clickText('[data-testid="tag-editor"] button', '儲存'), 'the save button'));
  await waitFor(async () => (await requests('AddObjectToLabel')).length === 1, 'AddObjectToLabel');
  const log = (await control('requests')).map((entry) => entry.operationName);
  assert.ok(log.lastIndexOf('CreateLabel') < log.lastIndexOf('AddObjectToLabel'), 'CreateLabel first');
  await waitFor(
    () => rows("SELECT 1 FROM contact_labels l JOIN labels x ON x.id = l.label_id WHERE l.contact_id = 'contact-room-svc-active-04' AND x.name = '展會名單'").length === 1,
    'the contact_labels row',
  );
});

it('drops the badge of a customer whose VIP mark is removed elsewhere', async () => {
  assert.ok(await clickText('button', '返回總覽'));
  assert.ok(await waitFor(() => clickText('[role="tab"]', 'VIP'), 'the VIP tab'));
  await waitFor(async () => (await cards()).find((card) => card.id === 'cust-040')?.vip === true, 'cust-040 listed');
  await control('socket/push', {
    accountId: OWNER,
    payload: {
      name: 'Lumo.Notice',
      code: 'LabelObject',
      event: 'VIPUnBind',
      tenantId: 'tenant-demo',
      content: { labelObject: { id: 'vip-cust-040', objectId: 'cust-040', serviceNumberId: SN, labelId: 'label-vip-demo', status: 'Delete' } },
    },
  });
  await waitFor(async () => !(await cards()).some((card) => card.id === 'cust-040'), 'cust-040 gone from the VIP tab');
  assert.deepEqual(rows("SELECT is_vip FROM clients WHERE id = 'cust-040'"), [{ is_vip: 0 }]);
});

it('opens a card’s room', async () => {
  assert.ok(await clickText('[role="tab"]', '收藏'));
  await waitFor(async () => (await cards()).some((card) => card.id === 'contact-room-svc-active-01'), 'the favourites again');
  await app.driver.click('[data-customer-id="contact-room-svc-active-01"] [data-testid="customer-name"]');
  await waitFor(async () => (await app.driver.execute('return location.hash')) === '#/messages?chatRoomId=room-svc-active-01', 'the messages view on the room');
});
