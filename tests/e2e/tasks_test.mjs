// Tasks, memos and global search in the real shell against the dev platform, as the demo owner:
// the board in its order, a new task sent with its day's 23:59 and stored, a message in its task
// room's chat window, complete and archive (the window turns read-only); a memo "+1 hour"; Ctrl+K
// over tasks and memos with the keyword kept in the history; a pushed message counted on the card
// and in the sidebar.
//   node tasks_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, sqliteRows, startDevPlatform, waitFor, waitForSettled } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: tasks_test.mjs <LumoDesktop> <repository root>');

// this test's own dev platform server (startDevPlatform)
let PLATFORM;
const OWNER = 'acc-demo-owner';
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
const requests = async (operationName) => (await control('requests')).filter((e) => e.operationName === operationName);
const rows = (sql) => {
  try {
    return sqliteRows(path.join(app.dataDir, 'lumo-acc-demo-owner.db'), sql);
  } catch {
    return [];
  }
};
const run = (script) => app.driver.execute(script);
const go = (hash) => run(`location.hash = ${JSON.stringify(hash)};`);
const cardNames = () =>
  run(`return [...document.querySelectorAll('[data-testid="open-tasks"] [data-testid="task-name"]')].map((n) => n.textContent);`);
// React reads input values through its own setter: set it as a user's typing would
const type = (selector, value) =>
  run(`const el = document.querySelector(${JSON.stringify(selector)});
    const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, ${JSON.stringify(value)});
    el.dispatchEvent(new Event('input', { bubbles: true }));`);
const choose = (selector, value) =>
  run(`const el = document.querySelector(${JSON.stringify(selector)});
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, ${JSON.stringify(String(value))});
    el.dispatchEvent(new Event('change', { bubbles: true }));`);
const clickText = (text, scope = 'button', { enabledOnly = false } = {}) =>
  run(`const el = [...document.querySelectorAll(${JSON.stringify(scope)})].find((b) => b.textContent.trim() === ${JSON.stringify(text)});
    if (!el || (${enabledOnly} && el.disabled)) return false; el.click(); return true;`);
// A form that has just opened can still be settling on a loaded machine (its first renders, the
// data it loads): a field is filled until its value stays, as a user would see it, and a button
// is pressed once it is enabled.
const valueOf = (selector) => run(`return document.querySelector(${JSON.stringify(selector)})?.value ?? null;`);
const fillKept = (fill, selector, value, what) =>
  waitForSettled(async () => {
    if ((await valueOf(selector)) === String(value)) return String(value);
    await fill(selector, value);
    return null;
  }, what);
const typeKept = (selector, value) => fillKept(type, selector, value, `${selector} to keep ${value}`);
const chooseKept = (selector, value) => fillKept(choose, selector, value, `${selector} to keep ${value}`);
const clickEnabled = (text, scope = 'button') =>
  waitFor(() => clickText(text, scope, { enabledOnly: true }), `the enabled ${text}`);

before(async () => {
  platform = await startDevPlatform(repoRoot);
  PLATFORM = platform.base;
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

it('signs the demo owner in and shows the board in order', async () => {
  const poll = await waitFor(async () => (await requests('LoginWithQRcode'))[0]?.variables?.request?.onceToken ?? null, 'the QR poll');
  await control('qr', { onceToken: poll, accountId: OWNER, status: 'Agree' });
  // a loaded machine can take a while to sign in
  await waitFor(() => run('return location.hash.startsWith("#/messages")'), 'the messages route', 600);
  await waitFor(() => rows('SELECT COUNT(*) AS n FROM tasks')[0]?.n >= 7, 'the tasks of the full sync', 30000);
  await go('#/tasks');
  await waitFor(async () => (await cardNames()).length === 5, 'five open cards', 20000);
  assert.deepEqual(await cardNames(), ['安排出貨', '助理協作', '確認報價單', '無名客戶的需求', '沒有業務編號']);
});

it('creates a task due on a chosen day: CreateBusiness gets 23:59 of it and a row is stored', async () => {
  await control('requests', undefined);
  assert.ok(await clickText('新增任務'));
  await waitFor(() => run(`return Boolean(document.querySelector('select[name="taskRoom"] option[value="room-svc-active-01"]'));`), 'the room choices', 20000);
  await typeKept('input[name="taskName"]', '端到端任務');
  const year = new Date().getFullYear() + 1;
  await chooseKept('select[name="dueYear"]', year);
  await chooseKept('select[name="dueMonth"]', 3);
  await chooseKept('select[name="dueDay"]', 14);
  await chooseKept('select[name="taskRoom"]', 'room-svc-active-01');
  // the whole date once more: a choice taken before the form settled may have been replaced
  assert.deepEqual(
    [await valueOf('select[name="dueYear"]'), await valueOf('select[name="dueMonth"]'), await valueOf('select[name="dueDay"]')],
    [String(year), '3', '14'],
  );
  await clickEnabled('儲存');
  const [create] = await waitFor(async () => {
    const found = await requests('CreateBusiness');
    return found.length ? found : null;
  }, 'the CreateBusiness request');
  const endTime = create.variables.request.endTime;
  const local = await run(`return new Date(${year}, 2, 14, 23, 59, 0, 0).getTime();`);
  assert.equal(endTime, local);
  await waitFor(() => rows("SELECT id FROM tasks WHERE task_name = '端到端任務'").length === 1, 'the tasks row');
});

it('sends in the task room as a SendMessage, then completes and archives it: the card leaves', async () => {
  // the new task's room opens as a chat window with the task's summary above its messages
  const taskWindow = '[data-testid="chat-window"]:has([data-testid="task-summary"])';
  await waitFor(() => run(`return document.querySelector(${JSON.stringify(taskWindow)})?.textContent.includes('端到端任務') ?? false;`), 'the opened task room', 200);
  // the room's draft is restored once it has opened: type until the text stays
  const composer = `${taskWindow} [data-testid="composer"] textarea`;
  await typeKept(composer, '任務房間的第一則');
  await clickEnabled('發送', `${taskWindow} [data-testid="composer"] button`);
  await waitFor(async () => (await requests('SendMessage')).some((r) => r.variables.request.roomId.startsWith('task-room-')), 'SendMessage to the task room');
  assert.ok(await clickText('標記完成'));
  assert.ok(await waitFor(() => clickText('確定'), 'the completion confirmation'));
  await waitFor(async () => (await requests('CompleteBusiness')).length === 1, 'CompleteBusiness');
  // only a completed task can be archived: the details show it completed first
  await waitFor(() => run(`return document.querySelector('aside[aria-label="任務詳情"]')?.textContent.includes('已完成') ?? false;`), 'the completed task');
  assert.ok(await clickText('成員', '[role="tab"]'));
  assert.ok(await waitFor(() => clickText('歸檔任務'), 'the archive action'));
  assert.ok(await waitFor(() => clickText('確定'), 'the archive confirmation'));
  await waitFor(async () => (await requests('DeleteBusiness')).length === 1, 'DeleteBusiness');
  await waitFor(async () => !(await cardNames()).includes('端到端任務'), 'the card gone');
  await waitFor(() => run(`return document.querySelector(${JSON.stringify(`${taskWindow} [data-testid="read-only-notice"]`)})?.textContent ?? null;`), 'the read-only task room');
  // still off the board once the task room has turned read-only
  const done = await run(`return [...document.querySelectorAll('[data-testid="task-name"]')].map((n) => n.textContent);`);
  assert.ok(!done.includes('端到端任務'));
});

it('creates a memo with "+1 hour": CreateTodo carries about now + 3600000', async () => {
  await go('#/todos');
  assert.ok(await waitFor(() => clickText('新增備忘'), 'the memos route'));
  await typeKept('textarea[name="todoContent"]', '一小時後提醒');
  const before = Date.now();
  assert.ok(await clickText('1 小時後'));
  await waitFor(() => run(`return [...document.querySelectorAll('[role="radiogroup"] button')].find((b) => b.textContent.trim() === '1 小時後')?.getAttribute('aria-checked') === 'true';`), 'the +1 hour preset');
  await clickEnabled('儲存');
  const [create] = await waitFor(async () => {
    const found = await requests('CreateTodo');
    return found.length ? found : null;
  }, 'the CreateTodo request');
  const remind = create.variables.request.remindTime;
  assert.ok(Math.abs(remind - (before + 3_600_000)) < 60_000, `remindTime ${remind - before} ms ahead`);
});

it('searches with Ctrl+K: the task and the memo are counted, the task result opens it, the keyword is kept', async () => {
  await go('#/messages');
  // the messages screen installs the shortcut once it has mounted: press it until the panel opens
  await waitFor(async () => {
    if (await run(`return Boolean(document.querySelector('input[name="globalSearch"]'));`)) return true;
    await run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));`);
    return false;
  }, 'the search panel');
  await typeKept('input[name="globalSearch"]', '報價');
  await waitFor(() => run(`return [...document.querySelectorAll('[role="tab"]')].some((t) => t.textContent === '全部 (2)');`), 'the counts');
  await run(`document.querySelector('[data-testid="search-result-task"] button').click();`);
  await waitFor(() => run('return location.hash.includes("taskId=task-room-1001")'), 'the task opened');
  await waitFor(() => rows("SELECT keyword FROM search_history WHERE keyword = '報價'").length === 1, 'the history row');
});

it('shows a pushed message as unread on the card and in the sidebar', async () => {
  await go('#/tasks');
  await waitFor(async () => (await cardNames()).length >= 5, 'the board');
  await control('tasks/message', { roomId: 'task-room-1007', text: '有新進度' });
  const unread = await waitFor(
    () => run(`return document.querySelector('[data-task-id="task-room-1007"] [data-testid="task-unread"]')?.textContent ?? null;`),
    'the unread on the card',
  );
  assert.equal(unread, '1');
  // 1 on this task, 3 on the quotation and 1 on the nameless customer's task (read ones are 0)
  const badge = await waitFor(
    () => run(`return document.querySelector('[data-badge="task"]')?.textContent ?? null;`),
    'the sidebar badge',
  );
  assert.ok(Number(badge) >= 1, `sidebar badge ${badge}`);
});
