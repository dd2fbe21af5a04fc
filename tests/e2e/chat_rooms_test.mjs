// The messages screen in the real shell against the dev platform: the demo secretary signs in by
// QR, the in-service tab shows the seeded rooms in the in-service order ("我的列表" first,
// "全部列表" adding the owner's rooms), a room's messages land in `messages`, and a long list mounts only
// the rows near its viewport, also at its end.
//   node chat_rooms_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';

import { LumoApp, startDevPlatform, waitFor, waitForSettled } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: chat_rooms_test.mjs <LumoDesktop> <repository root>');

// this test's own dev platform server (startDevPlatform)
let BASE;
const SECRETARY = 'acc-demo-agent';

let app;
let server;
const control = async (route, method = 'GET', body) => {
  const response = await fetch(`${BASE}/__control/${route}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
};

before(async () => {
  server = await startDevPlatform(repoRoot);
  BASE = server.base;
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

const rows = () =>
  app.driver.execute(`
    return [...document.querySelectorAll('[data-testid="room-list"] > li')].map((li) => ({
      id: li.dataset.roomId,
      tag: li.querySelector('[data-testid="room-status-tag"]')?.textContent ?? null,
      preview: li.querySelector('[data-testid="room-preview"]')?.textContent ?? '',
    }));`);

it('signs the secretary in and lists her in-service rooms in order, "我的列表" first', async () => {
  // the page polls LoginWithQRcode with the code it shows: answer that code as the phone would
  const onceToken = await waitFor(async () => {
    const polls = (await control('requests')).filter((entry) => entry.operationName === 'LoginWithQRcode');
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, 'the QR login poll');
  await control('qr', 'POST', { onceToken, accountId: SECRETARY, status: 'Agree' });
  // the in-service page comes first; the processed page then takes the shared stopped session
  await waitFor(async () => {
    const ids = (await rows()).map((row) => row.id);
    return ids.length >= 6 && !ids.includes('room-svc-both');
  }, 'the in-service rows without the processed shared session', 30000);
  const scope = await app.driver.execute(
    `return document.querySelector('[role="radio"][aria-checked="true"]')?.textContent ?? null;`,
  );
  assert.equal(scope, '我的列表');
  const ids = (await rows()).map((row) => row.id);
  // distributing rooms first (the one with unread messages ahead), newest first among the rest
  assert.deepEqual(ids.slice(0, 6), [12, 18, 15, 9, 6, 3].map((i) => `room-svc-active-${String(i).padStart(2, '0')}`));
  assert.ok(!ids.includes('room-svc-active-02'), 'a room the owner serves is not mine');
});

it('adds the owner\'s rooms under "全部列表", tagged with her name', async () => {
  await app.driver.execute(
    `[...document.querySelectorAll('[role="radio"]')].find((b) => b.textContent === '全部列表').click();`,
  );
  const owners = await waitFor(async () => {
    const found = (await rows()).filter((row) => row.tag === '示範擁有者服務中');
    return found.length > 0 ? found : null;
  }, 'a row served by the owner');
  assert.ok(owners.some((row) => row.id === 'room-svc-active-02'));
});

it('opens a room: its messages become rows of `messages`', async () => {
  await app.driver.execute(`document.querySelector('[data-room-id="room-svc-history"]').click();`);
  const stored = await waitFor(async () => {
    const answer = await app.invoke('db_query', {
      sql: "SELECT COUNT(*) AS n FROM messages WHERE room_id = 'room-svc-history' AND tenant_id = 'tenant-demo'",
      params: [],
    });
    return answer.ok && answer.value[0].n >= 50 ? answer.value[0].n : null;
  }, 'the stored history');
  // the window's latest page: 50 messages
  assert.equal(stored, 50);
  assert.match(await app.driver.execute('return location.hash;'), /chatRoomId=room-svc-history/);
});

it('mounts only the rows near the viewport of a long list, also at its end', async () => {
  // 2,000 ended service rooms in the local database; the list reads them as after a synchronisation
  const seeded = await app.invoke('db_execute', {
    sql: `INSERT OR REPLACE INTO chat_rooms (id, name, customer_id, tenant_id, service_number_id, last_message, time, update_time, status, session_status, room_type, unread_count, is_read, message_source)
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
          SELECT 'long-room-' || i, '長列表客戶 ' || i, 'long-customer-' || i, 'tenant-demo', 'sn-demo-boss',
                 json_object('text', '第 ' || i || ' 則'),
                 strftime('%Y-%m-%dT%H:%M:%fZ', 1790000000 + i * 60, 'unixepoch'),
                 strftime('%Y-%m-%dT%H:%M:%fZ', 1790000000 + i * 60, 'unixepoch'),
                 'completed', 'AgentStop', 'SERVICES', 0, 1, 'customer'
          FROM n`,
    params: [],
  });
  assert.ok(seeded.ok, JSON.stringify(seeded));
  await app.driver.execute(`document.querySelector('[data-testid="room-list-pane"] [data-tab="done"]').click();
    window.dispatchEvent(new Event('lumo:data-sync-complete'));`);
  const list = `document.querySelector('[data-testid="room-list"]')`;
  await waitFor(
    () => app.driver.execute(`return ${list}.scrollHeight >= 2000 * 40;`),
    'every ended room in the list',
    600,
  );
  // At the end of the list the rows stand in for the others: the list keeps its own height and
  // mounts a viewport's worth of rows. Judged once two readings a quarter second apart agree.
  const report = await waitForSettled(
    () =>
      app.driver.execute(`
        const list = ${list};
        list.scrollTop = list.scrollHeight;
        const rows = list.querySelectorAll('li[data-row-index]');
        return { height: list.clientHeight, box: Math.round(list.getBoundingClientRect().height),
                 mounted: rows.length, last: Number(rows[rows.length - 1]?.getAttribute('data-row-index') ?? -1) };`),
    'the end of the long list, settled',
    250,
  );
  assert.ok(report.height < 2000, `the list is ${report.height} px high`);
  assert.ok(report.mounted > 0 && report.mounted < 100, `${report.mounted} rows mounted`);
  assert.ok(report.last >= 1999, `the last mounted row is ${report.last}`);
});
