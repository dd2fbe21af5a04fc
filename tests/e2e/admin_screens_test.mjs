// The team home's quota, robot and tag screens drawn in the real shell, as the demo owner: the
// audit's status tones, the robot states and the chosen purchase package each have a colour of
// their own, the audit's current page is marked, and no label of the tag cloud is clipped. Each
// screen is saved for a person to look at.
//   node admin_screens_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, captureWhenPainted, clickByText, signInByQr, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, pngDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && pngDir, 'usage: admin_screens_test.mjs <LumoDesktop> <repository root> <png dir>');
const TEAM_ROOM = 'room-demo-members';
const PANEL = '[aria-label="團隊主頁"]';
const TRANSPARENT = 'rgba(0, 0, 0, 0)';

let platform;
let app;
const page = (script, args = []) => app.driver.execute(script, args);

before(async () => {
  platform = await startDevPlatform(repoRoot);
  app = await LumoApp.start(appBinary);
  await app.driver.request('POST', app.driver.session('/window/rect'), { width: 1440, height: 900 });
});
after(async () => {
  await app?.stop();
  await platform?.stop();
});

const save = (name) => captureWhenPainted(app, '^LumoDesktop$', path.join(pngDir, `admin_screens_${name}.png`));

/** Opens a tab of the team home, inline or from the "全部頁籤" menu. */
const openTab = (name) =>
  waitFor(
    async () =>
      (await clickByText(app, `${PANEL} [role="tab"]`, name)) ||
      ((await clickByText(app, `${PANEL} button`, '全部頁籤')) && (await clickByText(app, `${PANEL} [role="menuitem"]`, name))),
    `the tab ${name}`,
  );

/** The background colour of every element under `selector`, with its text. */
const backgrounds = (selector) =>
  page(
    `return [...document.querySelectorAll(arguments[0])].map((el) => ({ text: el.textContent.trim(), className: el.className, background: getComputedStyle(el).backgroundColor }));`,
    [selector],
  );

/** The background of each variant (the class after `prefix`) among `badges`, each filled. */
function coloursByVariant(badges, prefix) {
  const colours = new Map();
  for (const badge of badges) {
    const variant = new RegExp(`${prefix}(\\w+)`).exec(badge.className)[1];
    assert.notEqual(badge.background, TRANSPARENT, `the ${variant} badge "${badge.text}" has a background`);
    colours.set(variant, badge.background);
  }
  return colours;
}

it('opens the team home as the owner', async () => {
  await signInByQr(app, platform.base, 'acc-demo-owner');
  await waitFor(() => page(`const row = document.querySelector('[data-testid="room-list"] [data-room-id="${TEAM_ROOM}"]'); row?.click(); return !!row;`), 'the team room row', 600);
  await waitFor(async () => {
    if (await page(`return !!document.querySelector('${PANEL} [role="tab"]');`)) return true;
    await page(
      `const toggle = document.querySelector('[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"] [data-testid="panel-toggle"]');
       if (toggle && toggle.getAttribute('aria-pressed') !== 'true') toggle.click();`,
    );
    return false;
  }, 'the team home panel', 300);
});

it('draws each audit tone in a colour of its own and marks the current page', async () => {
  await openTab('我的配額');
  const badges = await waitFor(async () => {
    const found = await backgrounds(`${PANEL} .quota-audit .quota-badge`);
    return found.length > 0 ? found : null;
  }, 'the audit rows');
  const byTone = coloursByVariant(badges, 'quota-badge--');
  assert.ok(byTone.size >= 4, `tones seen: ${[...byTone.keys()]}`);
  assert.equal(new Set(byTone.values()).size, byTone.size, 'one colour a tone');
  const pages = await backgrounds(`${PANEL} .quota-audit nav button`);
  const current = await page(`return document.querySelector('${PANEL} .quota-audit nav button[aria-current="page"]')?.textContent ?? null;`);
  assert.equal(current, '1');
  const currentBackground = pages.find((button) => button.text === '1').background;
  assert.ok(pages.filter((button) => button.text !== '1').every((button) => button.background !== currentBackground), 'only the current page is filled');
  await page(`document.querySelector('${PANEL} .quota-audit nav').scrollIntoView();`);
  await save('audit');
});

it('shows the purchase packages as choices, the chosen one marked', async () => {
  await page(`document.querySelector('${PANEL} [role="tabpanel"]').scrollTop = 0;`);
  await waitFor(() => clickByText(app, `${PANEL} button`, '購買延長包'), 'the purchase button');
  const rows = '.quota-dialog fieldset label';
  await waitFor(() => page(`return document.querySelectorAll(arguments[0]).length > 1;`, [rows]), 'the packages');
  const before = await backgrounds(rows);
  await page(`document.querySelectorAll(arguments[0])[1].querySelector('input').click();`, [rows]);
  const chosen = await waitFor(async () => {
    const now = await backgrounds(rows);
    return now[1].background !== before[1].background ? now : null;
  }, 'the chosen package marked');
  assert.equal(chosen[0].background, before[0].background, 'the others stay as they were');
  await save('purchase');
  assert.ok(await clickByText(app, '.quota-dialog header button', '關閉'));
});

it('draws each robot state in a colour of its own', async () => {
  await openTab('分身設定');
  await waitFor(async () => {
    await clickByText(app, `${PANEL} button`, '選擇機器人');
    await clickByText(app, `${PANEL} button`, '更換');
    return page(`return document.querySelectorAll('${PANEL} .robot-card').length > 1;`);
  }, 'the robot list');
  const badges = await backgrounds(`${PANEL} .robot-card .robot-badge`);
  const byState = coloursByVariant(badges, 'robot-badge--');
  assert.ok(byState.size >= 4, `states seen: ${[...byState.keys()]}`);
  // occupied and pending share the amber of "not now"; the others differ
  const colours = new Set([...byState].filter(([state]) => state !== 'occupied').map(([, colour]) => colour));
  assert.equal(colours.size, [...byState.keys()].filter((state) => state !== 'occupied').length);
  await save('robots');
});

it('draws every label of the tag cloud whole', async () => {
  await openTab('標籤管理');
  const labels = await waitFor(async () => {
    const found = await page(
      `return [...document.querySelectorAll('${PANEL} [data-testid="tag-cloud"] button')].map((b) => ({
         text: b.textContent, fontSize: parseFloat(getComputedStyle(b).fontSize),
         height: b.clientHeight, content: b.scrollHeight }));`,
    );
    return found.length > 1 ? found : null;
  }, 'the tag cloud');
  for (const label of labels) {
    assert.ok(label.content <= label.height, `"${label.text}" fits its box (${label.content} > ${label.height})`);
    assert.ok(label.height >= label.fontSize, `"${label.text}" is as tall as its letters (${label.height} < ${label.fontSize})`);
  }
  assert.ok(labels.some((label) => label.fontSize > 20), 'a label larger than 20 px is drawn');
  await save('tags');
});
