// The customer-service flow of the real application against the dev platform, as the demo
// secretary (the test acts as the owner over the protocol): a customer writes and opening the room
// claims it; the reply carries the identity tag; a handover the owner accepts shows who continued;
// ending a service of mine with a reminder and a tag sends both and files it as processed.
//   node service_flow_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, setFieldValue, sqliteRows, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: service_flow_test.mjs <LumoDesktop> <repository root>');

// this test's own dev platform server (startDevPlatform)
let PLATFORM;
const AGENT = 'acc-demo-agent';
const OWNER = 'acc-demo-owner';
const WRITING = 'room-svc-active-03';
const MINE = 'room-svc-active-01';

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
    return sqliteRows(path.join(app.dataDir, 'lumo-acc-demo-agent.db'), sql);
  } catch {
    return [];
  }
};
const inWindow = (roomId) => `[data-testid="chat-window"][data-room-id="${roomId}"]`;
const clickText = (selector, text) =>
  app.driver.execute(
    `const found = [...document.querySelectorAll(arguments[0])].find((el) => el.textContent.trim() === arguments[1]);
     if (!found || found.disabled) return false;
     found.click();
     return true;`,
    [selector, text],
  );
const textOf = (selector) =>
  app.driver.execute(`return document.querySelector(arguments[0])?.textContent ?? null;`, [selector]);
const setValue = (selector, value) => setFieldValue(app, selector, value);
// Types `text` into the first element matching `selector` through the driver's keyboard, as a
// person types (the engine's own key and input events); "\uE007" is Enter.
const typeKeys = async (selector, text) => {
  const element = await app.driver.request('POST', app.driver.session('/element'), { using: 'css selector', value: selector });
  await app.driver.request('POST', app.driver.session(`/element/${Object.values(element)[0]}/value`), { text });
};
const fieldValue = (selector) => app.driver.execute(`return document.querySelector(arguments[0])?.value ?? null;`, [selector]);
const openRoom = async (roomId) => {
  await waitFor(
    () =>
      app.driver.execute(
        `const row = document.querySelector('[data-testid="room-list"] [data-room-id="' + arguments[0] + '"]');
         if (!row) return false;
         row.click();
         return true;`,
        [roomId],
      ),
    `the row of ${roomId}`,
    120,
  );
  await waitFor(() => app.driver.execute(`return !!document.querySelector(arguments[0]);`, [inWindow(roomId)]), `the window of ${roomId}`);
};

before(async () => {
  platform = await startDevPlatform(repoRoot);
  PLATFORM = platform.base;
  app = await LumoApp.start(appBinary);
  const poll = await waitFor(async () => {
    const polls = await requests('LoginWithQRcode');
    return polls[0]?.variables?.request?.onceToken ?? null;
  }, 'the login page polling its QR code');
  await control('qr', { onceToken: poll, accountId: AGENT, status: 'Agree' });
  // the first start of a sanitised build under load takes a while
  await waitFor(() => app.driver.execute('return location.hash.startsWith("#/messages")'), 'the messages route', 600);
  await waitFor(() => rows(`SELECT 1 FROM chat_rooms WHERE id = '${MINE}'`).length === 1, 'the rooms', 300);
});
after(async () => {
  await app?.stop();
  await platform?.stop();
});

it('claims the room of a writing customer on opening it, and tags the reply', async () => {
  // a distributed session waits for a person; the customer's message brings it to the top
  const written = await control('customer/message', { customerId: `contact-${WRITING}`, text: '請問營業時間？', route: 'distribute' });
  assert.equal(written.sessionStatus, 'DistributeActive');
  await openRoom(WRITING);
  await waitFor(async () => (await requests('AgentStart')).length === 1, 'AgentStart', 120);
  await waitFor(async () => (await textOf(`${inWindow(WRITING)} [data-testid="service-bar"]`))?.includes('助理身份'), 'the identity label');
  const duration = await textOf(`${inWindow(WRITING)} [aria-label="服務時長"]`);
  assert.match(duration ?? '', /^\d\d:\d\d:\d\d$/);
  await waitFor(() => rows(`SELECT session_status FROM chat_rooms WHERE id = '${WRITING}'`)[0]?.session_status === 'AgentActive', 'AgentActive stored');

  // typed and sent as a person does it: the keys, then Enter at once
  const composer = `${inWindow(WRITING)} textarea`;
  await typeKeys(composer, '您好，我們九點開門\uE007');
  await waitFor(async () => (await requests('SendMessage')).length === 1, 'SendMessage');
  const [sent] = await requests('SendMessage');
  assert.equal(sent.variables.request.roomId, WRITING);
  assert.equal(sent.variables.request.tag?.type, 'ServiceIdentity');
});

it('hands the service over, and shows the owner continuing it', async () => {
  assert.ok(await waitFor(() => clickText(`${inWindow(WRITING)} button`, '換手'), 'the handover button'));
  assert.ok(await waitFor(() => clickText('[role="dialog"] label', '我有事必須離席'), 'the reason'));
  assert.ok(await clickText('[role="dialog"] button', '送出'));
  await waitFor(async () => (await requests('TransferStart')).length === 1, 'TransferStart');
  const [started] = await requests('TransferStart');
  assert.deepEqual(started.variables.request, { roomId: WRITING, reason: 'must_leave' });

  const accepted = await control('service/act', { accountId: OWNER, operation: 'TransferComplete', request: { roomId: WRITING } });
  assert.equal(accepted.ok, true);
  await waitFor(async () => (await textOf(inWindow(WRITING)))?.includes('示範擁有已接續'), 'who continued');
});

it('ends a service of mine with a reminder and a tag, and files it as processed', async () => {
  await control('customer/message', { customerId: `contact-${MINE}`, text: '謝謝', route: 'distribute' });
  await openRoom(MINE);
  // the customer's message settles in the window before the dialog opens over it
  await waitFor(async () => (await textOf(inWindow(MINE)))?.includes('謝謝'), "the customer's message");
  await waitFor(() => rows(`SELECT 1 FROM messages WHERE room_id = '${MINE}' AND content LIKE '%謝謝%'`).length === 1, 'the message stored');
  assert.ok(await waitFor(() => clickText(`${inWindow(MINE)} [data-testid="service-bar"] button`, '助理身份'), 'the identity menu'));
  assert.ok(await waitFor(() => clickText(`${inWindow(MINE)} [role="menuitem"]`, '結束服務'), 'the end entry'));
  const reminder = '[role="dialog"] textarea[name="endReminder"]';
  await waitFor(() => app.driver.execute(`return !!document.querySelector(arguments[0]);`, [reminder]), 'the end dialog');
  await typeKeys(reminder, '下週回訪');
  const remindAt = new Date(Date.now() + 86400000);
  const pad = (n) => String(n).padStart(2, '0');
  const local = `${remindAt.getFullYear()}-${pad(remindAt.getMonth() + 1)}-${pad(remindAt.getDate())}T10:00`;
  // the date picker takes no typed text here: its value is set as the picker sets it, until the
  // field shows it back
  const remindTime = '[role="dialog"] input[name="endRemindTime"]';
  await waitFor(async () => {
    if ((await fieldValue(remindTime)) !== local) await setValue(remindTime, local);
    return (await fieldValue(remindTime)) === local;
  }, 'the reminder time in its field');
  await typeKeys('[role="dialog"] input[placeholder="輸入或選擇標籤..."]', '回訪名單\uE007');
  await waitFor(async () => (await textOf('[role="dialog"]'))?.includes('回訪名單'), 'the new tag chosen');
  assert.equal(await fieldValue(reminder), '下週回訪');
  assert.ok(await waitFor(() => clickText('[role="dialog"] button', '確認結束'), 'the confirm button'));

  await waitFor(async () => (await requests('AgentStop')).length === 1, 'AgentStop');
  const [stop] = await requests('AgentStop');
  const request = stop.variables.request;
  assert.equal(request.roomId, MINE);
  assert.deepEqual(request.todo, { title: '下週回訪', remindTime: new Date(local).getTime() });
  assert.ok(request.labelOperations.currentBindLabels.some((label) => label.labelName === '回訪名單' && !label.labelId));
  await waitFor(() => rows(`SELECT status FROM chat_rooms WHERE id = '${MINE}'`)[0]?.status === 'completed', 'the room completed');
});
