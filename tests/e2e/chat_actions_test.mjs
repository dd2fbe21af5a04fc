// Message actions in the real shell against the dev platform, as the demo secretary: the media
// room's picture forwarded from its message menu through the forward dialog to two rooms goes out
// once to each with its file id; an own text recalled from its menu is retracted on the platform
// and its bubble gives way to "已收回".
//   node chat_actions_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';

import { LumoApp, signInByQr, controlOf, openRoomFromList, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: chat_actions_test.mjs <LumoDesktop> <repository root>');
const SECRETARY = 'acc-demo-agent';
const MEDIA_ROOM = 'room-svc-media';
const TEAM_ROOM = 'room-demo-members';
// the forward targets, as the dialog names them
const TARGETS = { [TEAM_ROOM]: '团队聊天室', 'room-svc-active-02': '服務客戶 02' };

let app;
let platform;
let control;
let seeded;

before(async () => {
  platform = await startDevPlatform(repoRoot);
  control = controlOf(platform);
  seeded = await control('media/room', 'POST', {});
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

const windowOf = (roomId) => `document.querySelector('[data-testid="chat-window"][data-room-id="${roomId}"]')`;
const requestsNamed = async (name) => (await control('requests')).filter((entry) => entry.operationName === name);

// Opens the message menu of the message `messageScript` finds (a right click on it), then
// clicks the entry named `label`.
async function runMenuEntry(messageScript, label) {
  await app.driver.execute(`
    const target = ${messageScript};
    target.scrollIntoView({ block: 'center' });
    const box = target.getBoundingClientRect();
    target.dispatchEvent(new MouseEvent('contextmenu', {
      bubbles: true, cancelable: true, button: 2, clientX: box.left + 8, clientY: box.top + 8 }));`);
  await waitFor(
    () =>
      app.driver.execute(
        `const item = [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')]
           .find((entry) => entry.textContent.trim() === arguments[0]);
         if (item) item.click();
         return !!item;`,
        [label],
      ),
    `the menu entry ${label}`,
  ).catch(async (error) => {
    const shown = await app.driver.execute(
      `return [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')].map((entry) => entry.textContent.trim());`,
    );
    throw new Error(`${error.message}; the menu showed ${JSON.stringify(shown)}`);
  });
}

it('signs the secretary in and opens the media room', async () => {
  await signInByQr(app, platform.base, SECRETARY);
  await openRoomFromList(app, MEDIA_ROOM);
  await waitFor(() => app.driver.execute(`return !!${windowOf(MEDIA_ROOM)}?.querySelector('[data-testid="image-bubble"]');`), 'the picture');
});

it('forwards the picture to two rooms: one SendMessage to each, carrying its file id', async () => {
  const { fileId } = seeded.files['photo.png'];
  assert.ok(fileId, 'the seeded picture has a file id');
  await control('requests', 'DELETE');
  await runMenuEntry(`${windowOf(MEDIA_ROOM)}.querySelector('[data-testid="image-bubble"]')`, '轉發');
  const dialog = `document.querySelector('[data-testid="forward-dialog"]')`;
  await waitFor(() => app.driver.execute(`return !!${dialog};`), 'the forward dialog');
  const listed = await waitFor(
    () =>
      app.driver.execute(`
        const names = [...${dialog}.querySelectorAll('label')].map((l) => l.textContent.trim());
        return names.length ? names : null;`),
    'the listed rooms',
  );
  for (const name of Object.values(TARGETS)) assert.ok(listed.includes(name), `${name} among ${listed.join(', ')}`);
  for (const name of Object.values(TARGETS)) {
    const ticked = await waitFor(
      () =>
        app.driver.execute(
          `const option = [...${dialog}.querySelectorAll('label')].find((l) => l.textContent.trim() === arguments[0]);
           if (!option) return null;
           const box = option.querySelector('input[type="checkbox"]');
           if (!box.checked) box.click();
           return box.checked;`,
          [name],
        ),
      `the target ${name}`,
    );
    assert.equal(ticked, true, name);
  }
  assert.match(await app.driver.execute(`return ${dialog}.textContent;`), /已選 2 個/);
  await app.driver.execute(`[...${dialog}.querySelectorAll('button')].find((b) => b.textContent.trim() === '轉發').click();`);
  await waitFor(() => app.driver.execute(`return !${dialog};`), 'the dialog closed after sending');

  const sends = await waitFor(async () => {
    const found = (await requestsNamed('SendMessage')).filter((entry) => JSON.stringify(entry.variables).includes(fileId));
    return found.length >= 2 ? found : null;
  }, 'the forwarded pictures');
  assert.equal(sends.length, 2, JSON.stringify(sends.map((entry) => entry.variables)));
  assert.deepEqual(sends.map((entry) => entry.variables.request.roomId).sort(), Object.keys(TARGETS).sort());
  for (const entry of sends) {
    const { request } = entry.variables;
    assert.equal(request.type, 'Image', JSON.stringify(request));
    assert.equal(request.content.fileId, fileId);
    // the file's stored references travel beside its address, never an expiring address alone
    assert.equal(request.content.fileKey, `media/${fileId}`);
    assert.equal(request.content.bucketName, 'dev-platform-media');
  }
  // nothing went to the room the picture came from
  assert.equal((await requestsNamed('SendMessage')).filter((entry) => entry.variables.request.roomId === MEDIA_ROOM).length, 0);
});

it('recalls an own text: the platform is told, and the bubble gives way to 已收回', async () => {
  await openRoomFromList(app, TEAM_ROOM);
  const field = `[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"] [data-testid="composer"] textarea`;
  await waitFor(() => app.driver.execute(`return !!document.querySelector(arguments[0]);`, [field]), 'the team room composer');
  const element = await app.driver.request('POST', app.driver.session('/element'), { using: 'css selector', value: field });
  await app.driver.request('POST', app.driver.session(`/element/${Object.values(element)[0]}/value`), { text: '稍後收回的訊息\uE007' });
  // the bubble under the id the platform gave it
  const messageId = await waitFor(
    () =>
      app.driver.execute(`
        const nodes = [...${windowOf(TEAM_ROOM)}.querySelectorAll('[data-message-id]')].filter((n) => n.textContent.includes('稍後收回的訊息'));
        const ids = [...new Set(nodes.map((n) => n.dataset.messageId))];
        return ids.length === 1 && ids[0].startsWith('${TEAM_ROOM}-sent-') ? ids[0] : null;`),
    'the sent text',
  );
  // the right click lands on the text itself, inside its bubble
  await runMenuEntry(
    `[...${windowOf(TEAM_ROOM)}.querySelectorAll('[data-message-id="${messageId}"] *')].filter((n) => n.textContent.includes('稍後收回的訊息')).at(-1)`,
    '收回',
  );
  const line = await waitFor(
    () =>
      app.driver.execute(`
        const row = ${windowOf(TEAM_ROOM)}.querySelector('[data-row-id="${messageId}"]');
        const recalled = row?.querySelector('[data-testid="recall-line"]');
        return recalled ? { line: recalled.textContent, row: row.textContent } : null;`),
    'the recalled line',
  );
  assert.equal(line.line.trim(), '已收回');
  assert.doesNotMatch(line.row, /稍後收回的訊息/);
  const retracts = await requestsNamed('RetractMessage');
  assert.deepEqual(
    retracts.map((entry) => entry.variables.request),
    [{ roomId: TEAM_ROOM, messageId }],
  );
  // the stored row keeps nothing of the text
  const rows = await app.value('db_query', { sql: 'SELECT content, content_type FROM messages WHERE id = ?', params: [messageId] });
  assert.deepEqual(rows, [{ content: '已收回', content_type: 'recall' }]);
});
