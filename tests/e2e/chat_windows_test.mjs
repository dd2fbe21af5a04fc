// Chat windows in the real shell against the dev platform: the demo secretary signs in by QR;
// at 1920 px three rooms open side by side, at 1280 px the least recently used unlocked one
// closes; a long room's list mounts only the viewport ± 600 px and keeps the message under the
// eye in place when an older page arrives.
//   node chat_windows_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';

import { LumoApp, startDevPlatform, waitFor, waitForSettled } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: chat_windows_test.mjs <LumoDesktop> <repository root>');
const SECRETARY = 'acc-demo-agent';
const HISTORY = 'room-svc-history';

let app;
let platform;
const control = async (route, method = 'GET', body) => {
  const response = await fetch(`${platform.base}/__control/${route}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
};

before(async () => {
  platform = await startDevPlatform(repoRoot);
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

const resize = async (width, height = 1000) => {
  await app.driver.request('POST', app.driver.session('/window/rect'), { width, height });
  return waitFor(async () => {
    const inner = await app.driver.execute('return window.innerWidth;');
    return Math.abs(inner - width) <= 40 ? inner : null;
  }, `a ${width} px window`);
};

const windows = () =>
  app.driver.execute(`
    return [...document.querySelectorAll('[data-testid="chat-window"]')].map((w) => ({
      id: w.dataset.roomId,
      left: w.getBoundingClientRect().left,
      width: w.getBoundingClientRect().width,
    }));`);

const clickRoom = (id) =>
  app.driver.execute(`document.querySelector('[data-testid="room-list"] [data-room-id="${id}"]').click();`);

it('signs the secretary in', async () => {
  const onceToken = await waitFor(async () => {
    const polls = (await control('requests')).filter((entry) => entry.operationName === 'LoginWithQRcode');
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, 'the QR login poll');
  await control('qr', 'POST', { onceToken, accountId: SECRETARY, status: 'Agree' });
  await waitFor(
    () => app.driver.execute(`return document.querySelectorAll('[data-testid="room-list"] > li').length >= 6;`),
    'the in-service rows',
    30000,
  );
  assert.equal(
    await app.driver.execute(`return document.querySelector('[data-testid="chat-windows-empty"]')?.textContent.includes('尚未開啟聊天室') ?? false;`),
    true,
  );
});

it('opens three rooms side by side at 1920 px, each at least 420 px wide', async () => {
  await resize(1920);
  for (const id of ['room-svc-active-03', 'room-svc-active-06', HISTORY]) {
    await clickRoom(id);
    await waitFor(async () => (await windows()).some((w) => w.id === id), `the window of ${id}`);
  }
  const shown = await waitFor(async () => {
    const list = await windows();
    return list.length === 3 ? list : null;
  }, 'three windows');
  const byLeft = [...shown].sort((a, b) => a.left - b.left);
  for (const w of byLeft) assert.ok(w.width >= 420, `${w.id} is ${w.width} px wide`);
  // side by side: each starts where the one before it ends
  for (let i = 1; i < byLeft.length; i += 1) assert.ok(Math.abs(byLeft[i].left - (byLeft[i - 1].left + byLeft[i - 1].width)) <= 1);
});

it('mounts only the items within 600 px of the viewport in a long room', async () => {
  // The list settles on its end over a few frames after opening: judge it once two readings
  // in a row, a quarter second apart, agree.
  const report = await waitForSettled(
    () =>
      app.driver.execute(`
        const list = document.querySelector('[data-testid="chat-window"][data-room-id="${HISTORY}"] [data-testid="message-list"]');
        if (!list || list.dataset.virtual !== 'true') return null;
        const box = list.getBoundingClientRect();
        const items = [...list.querySelectorAll('[data-list-item]')].map((n) => n.getBoundingClientRect());
        return { top: box.top, height: box.height, mounted: items.length, ranges: items.map((r) => [r.top - box.top, r.bottom - box.top]) };`),
    'the virtual list of the long room, settled',
    150,
  );
  // 50 messages, a date separator: fewer are mounted than the list holds
  assert.ok(report.mounted > 0 && report.mounted < 51, `${report.mounted} items mounted`);
  for (const [top, bottom] of report.ranges) {
    assert.ok(bottom >= -600 - 1 && top <= report.height + 600 + 1, `an item at ${top}..${bottom} is outside the overscan`);
  }
});

it('keeps the message under the eye in place when an older page arrives', async () => {
  const list = `document.querySelector('[data-testid="chat-window"][data-room-id="${HISTORY}"] [data-testid="message-list"]')`;
  // scroll up until the oldest loaded message is mounted, and note where it stands
  const anchor = await waitFor(
    () =>
      app.driver.execute(`
        const list = ${list};
        list.scrollTop = Math.max(0, list.scrollTop - 400);
        if (list.scrollTop > 0) return null;
        const node = list.querySelector('[data-message-id="${HISTORY}-msg-71"]');
        return node ? { top: node.getBoundingClientRect().top } : null;`),
    'the oldest loaded message at the top',
  );
  // the page before it comes in above: its last message is mounted right over the anchor
  await waitFor(
    () => app.driver.execute(`return !!${list}.querySelector('[data-message-id="${HISTORY}-msg-70"]');`),
    'the older page',
  );
  // measured heights settle over a few frames: read until two reads agree
  const after = await waitForSettled(
    () =>
      app.driver.execute(`
        const node = ${list}.querySelector('[data-message-id="${HISTORY}-msg-71"]');
        return node ? node.getBoundingClientRect().top : null;`),
    'a settled anchor',
  );
  assert.notEqual(after, null, 'the anchor message is still mounted');
  assert.ok(Math.abs(after - anchor.top) <= 1, `the anchor moved from ${anchor.top} to ${after}`);
});

it('closes the least recently used unlocked window at 1280 px', async () => {
  // the first room opened is the least recently used one: locked, it stays
  await app.driver.execute(`
    const w = document.querySelector('[data-testid="chat-window"][data-room-id="room-svc-active-03"]');
    w.querySelector('[data-testid="window-more"]').click();`);
  await waitFor(
    () =>
      app.driver.execute(`
        const item = [...document.querySelectorAll('[data-room-id="room-svc-active-03"] [role="menuitem"]')].find((b) => b.textContent === '鎖定聊天室');
        if (!item) return false;
        item.click();
        return true;`),
    'the lock entry',
  );
  await waitFor(() => app.driver.execute(`return !!document.querySelector('[data-room-id="room-svc-active-03"] [data-testid="window-locked"]');`), 'the lock');
  await resize(1280);
  const shown = await waitFor(async () => {
    const list = await windows();
    return list.length === 2 ? list : null;
  }, 'two windows');
  assert.deepEqual(shown.map((w) => w.id).sort(), ['room-svc-active-03', HISTORY].sort());
});

it('sends on Enter from a list read back: the list brings it into view, the bubble takes the server id, one SendMessage, one stored row', async () => {
  await control('requests', 'DELETE');
  const list = `document.querySelector('[data-testid="chat-window"][data-room-id="${HISTORY}"] [data-testid="message-list"]')`;
  // the list stands read back in the history (the test before scrolled it to its top)
  assert.ok(await app.driver.execute(`const list = ${list}; return list.scrollHeight - list.scrollTop - list.clientHeight > 400;`));
  const field = await app.driver.request('POST', app.driver.session('/element'), {
    using: 'css selector',
    value: `[data-testid="chat-window"][data-room-id="${HISTORY}"] [data-testid="composer"] textarea`,
  });
  const id = Object.values(field)[0];
  await app.driver.request('POST', app.driver.session(`/element/${id}/value`), { text: '視窗裡的新訊息\uE007' });
  // the user's own send is brought into view wherever the list was read: the list ends at the
  // bottom, with no tip left over
  await waitFor(
    () =>
      app.driver.execute(`
        const list = ${list};
        const atEnd = list.scrollHeight - list.scrollTop - list.clientHeight <= 4;
        const tip = document.querySelector('[data-room-id="${HISTORY}"] [data-testid="new-message-tip"]');
        return atEnd && !tip;`),
    'the list at its end with the own send',
  );
  // a page-made id (the local bubble's, or one made up for a copy without an id) is not the server's
  const bubble = await waitFor(
    () =>
      app.driver.execute(`
        const nodes = [...document.querySelectorAll('[data-room-id="${HISTORY}"] [data-testid="message-list"] [data-message-id]')];
        const sent = nodes.filter((n) => n.textContent.includes('視窗裡的新訊息'));
        return sent.length > 0 && sent.every((n) => !/^(local|msg)-/.test(n.dataset.messageId)) ? [...new Set(sent.map((n) => n.dataset.messageId))] : null;`),
    'the sent bubble under the server id',
  );
  assert.equal(bubble.length, 1, bubble.join(", "));
  assert.match(bubble[0], new RegExp(`^${HISTORY}-sent-`));
  // the sends of this window's room
  const sends = (await control('requests')).filter(
    (entry) => entry.operationName === 'SendMessage' && entry.variables?.request?.roomId === HISTORY,
  );
  assert.equal(sends.length, 1, JSON.stringify(sends.map((entry) => entry.variables)));
  const rows = await app.value('db_query', {
    sql: "SELECT id, status FROM messages WHERE room_id = ? AND content LIKE ?",
    params: [HISTORY, '%視窗裡的新訊息%'],
  });
  assert.deepEqual(rows.map((row) => row.id), [bubble[0]]);
  // the composer is empty again
  assert.equal(await app.driver.execute(`return document.querySelector('[data-room-id="${HISTORY}"] [data-testid="composer"] textarea').value;`), '');
});
