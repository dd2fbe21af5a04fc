// The room row's right-click menu in the real shell against the dev platform: the demo secretary
// marks a customer room as a favourite and as a VIP; each mark reaches the server first, then the
// row shows it, and the favourite stays through a list reload.
//   node room_menu_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, captureWhenPainted, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, outDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && outDir, 'usage: room_menu_test.mjs <LumoDesktop> <repository root> <png dir>');
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-active-07';
const CONTACT = 'contact-room-svc-active-07';

let platform;
let app;
const control = (...args) => platform.control(...args);
const requests = async (name) => (await control('requests')).filter((entry) => entry.operationName === name);

before(async () => {
  platform = await startDevPlatform(repoRoot);
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  await platform?.stop?.();
});

const row = (script) =>
  app.driver.execute(`const li = document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]');
    if (!li) return null;
    ${script}`);

/** The main window as a picture for a person to look at, once the page has painted. */
const snapshot = (name) => captureWhenPainted(app, '^LumoDesktop$', path.join(outDir, name));

/** Opens the row's menu the way a right-click does and picks the entry of that text. */
async function pick(text) {
  const opened = await row(`const box = li.getBoundingClientRect();
    li.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 40, clientY: box.top + 20 }));
    return [...document.querySelectorAll('[data-testid="room-context-menu"] [role="menuitem"]')].map((b) => b.textContent);`);
  assert.ok(opened?.includes(text), `the menu offers ${text}: ${JSON.stringify(opened)}`);
  await app.driver.execute(`[...document.querySelectorAll('[data-testid="room-context-menu"] [role="menuitem"]')]
    .find((b) => b.textContent === ${JSON.stringify(text)}).click();`);
}

it('signs the secretary in and shows the customer room', async () => {
  const onceToken = await waitFor(async () => {
    const polls = await requests('LoginWithQRcode');
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, 'the QR login poll');
  await control('qr', 'POST', { onceToken, accountId: SECRETARY, status: 'Agree' });
  await waitFor(async () => (await row('return li.dataset.roomId;')) === ROOM, 'the customer room row', 30000);
});

it('marks the room a favourite from its right-click menu, server first, kept by a reload', async () => {
  await pick('設為收藏');
  await waitFor(async () => (await requests('AddFavorite')).length === 1, 'AddFavorite');
  assert.deepEqual((await requests('AddFavorite'))[0].variables.request, { objectId: CONTACT, type: 'Contact' });
  await waitFor(async () => row(`return Boolean(li.querySelector('[aria-label="收藏"]'));`), 'the favourite mark');
  await waitFor(() => app.driver.execute(`return document.body.textContent.includes('已加入收藏');`), 'the toast');
  await snapshot('room-menu-favourite.png');
  // a synchronisation reloads the lists from the database: the favourite is read back. The
  // room's preview, changed in the database alone, shows when the reload has happened.
  const preview = '重新載入後的預覽';
  const changed = await app.invoke('db_execute', {
    sql: "UPDATE chat_rooms SET last_message = json_object('text', ?) WHERE id = ?",
    params: [preview, ROOM],
  });
  assert.ok(changed.ok, JSON.stringify(changed));
  await app.driver.execute(`window.dispatchEvent(new CustomEvent('lumo:data-sync-complete'));`);
  await waitFor(async () => (await row(`return li.querySelector('[data-testid="room-preview"]').textContent;`))?.includes(preview), 'the reloaded row');
  assert.equal(await row(`return Boolean(li.querySelector('[aria-label="收藏"]'));`), true);
});

it('marks the room a VIP and the menu then offers to remove both marks', async () => {
  await pick('標記為VIP');
  await waitFor(async () => (await requests('VipBindLabelObject')).length === 1, 'VipBindLabelObject');
  await waitFor(
    async () => row(`return [...li.querySelectorAll('[data-testid="room-name"] ~ span')].some((s) => s.textContent === 'VIP');`),
    'the VIP mark',
  );
  const entries = await row(`li.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 60, clientY: 60 }));
    return [...document.querySelectorAll('[data-testid="room-context-menu"] [role="menuitem"]')].map((b) => b.textContent);`);
  assert.deepEqual(entries, ['設為置頂', '取消收藏', '取消VIP標記']);
  await snapshot('room-menu-open.png');
});
