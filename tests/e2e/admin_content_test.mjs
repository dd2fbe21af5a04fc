// The web chat, broadcast, quota and robot tabs of the team home in the real application against
// the dev platform, as the demo owner: a badge colour saved and the share link's QR code
// downloaded and read back, a broadcast scheduled for a label with an entry-reason button, and
// message retention and a robot bought through the payment page shown in its frame.
//   node admin_content_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import jsQR from 'jsqr';

import { LumoApp, signInByQr, sqliteRows, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: admin_content_test.mjs <LumoDesktop> <repository root>');

// this test's own dev platform server (startDevPlatform)
let PLATFORM;
const OWNER = 'acc-demo-owner';
// A 2x2 PNG: the template image the broadcast picks.
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==';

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
const page = (script, args = []) => app.driver.execute(script, args);
const clickText = (selector, text) =>
  page(
    `const found = [...document.querySelectorAll(arguments[0])].find((el) => el.textContent.trim() === arguments[1] && !el.disabled);
     if (!found) return false;
     found.click();
     return true;`,
    [selector, text],
  );
// Sets a React-controlled input, textarea or select and tells React.
const setValue = (selector, value) =>
  page(
    `const field = document.querySelector(arguments[0]);
     if (!field) return false;
     const proto = field instanceof HTMLSelectElement ? HTMLSelectElement.prototype
       : field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, arguments[1]);
     field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
     return true;`,
    [selector, value],
  );
const panel = '[data-testid="right-panel"]';
// Clicks the input of the first label under `scope` whose text includes `text`.
const clickLabel = (scope, text) =>
  page(
    `const label = [...document.querySelectorAll(arguments[0] + ' label')].find((el) => el.textContent.includes(arguments[1]));
     const input = label?.querySelector('input');
     if (!input || input.disabled) return false;
     input.click();
     return true;`,
    [scope, text],
  );
// Marks the input of the label under `scope` that starts with `text`, for setValue.
const markLabelled = (scope, text, mark) =>
  page(
    `const label = [...document.querySelectorAll(arguments[0] + ' label')].find((el) => el.textContent.trim().startsWith(arguments[1]));
     const input = label?.querySelector('input');
     if (!input) return false;
     input.setAttribute('data-e2e', arguments[2]);
     return true;`,
    [scope, text, mark],
  );
// Checks the input of the first label under `scope` whose text includes `text`, when it is not
// checked yet; true once it is checked.
const checkLabel = (scope, text) =>
  page(
    `const label = [...document.querySelectorAll(arguments[0] + ' label')].find((el) => el.textContent.includes(arguments[1]));
     const input = label?.querySelector('input');
     if (!input || input.disabled) return false;
     if (!input.checked) input.click();
     return input.checked;`,
    [scope, text],
  );
const textOf = (selector) => page(`return document.querySelector(arguments[0])?.textContent.trim() ?? null;`, [selector]);
// Presses "付款" on the payment page inside the dialog's frame; answers the frame's address and text.
async function payInFrame(dialog) {
  const frame = await waitFor(async () => {
    const found = await app.driver
      .request('POST', app.driver.session('/element'), { using: 'css selector', value: `${dialog} iframe` })
      .catch(() => null);
    return found ? Object.values(found)[0] : null;
  }, 'the payment frame');
  const src = await page(`return document.querySelector(arguments[0] + ' iframe').src;`, [dialog]);
  await app.driver.request('POST', app.driver.session('/frame'), { id: { 'element-6066-11e4-a52e-4f735466cecf': frame } });
  try {
    await waitFor(
      () => page(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === '付款');`),
      'the payment page inside the frame',
    );
    const shown = await page('return [location.href, document.body.textContent];');
    await page(`document.querySelector('button[value="pay"]').click();`);
    return { src, shown };
  } finally {
    await app.driver.request('POST', app.driver.session('/frame'), { id: null });
  }
}

// A tab of the panel: in the bar, else in the "全部頁籤" menu.
async function openPanelTab(name) {
  await waitFor(async () => {
    if (await clickText(`${panel} [role="tab"]`, name)) return true;
    await clickText(`${panel} button[aria-haspopup="menu"]`, '全部頁籤');
    return clickText(`${panel} [role="menuitem"]`, name);
  }, `the ${name} tab`);
}

before(async () => {
  platform = await startDevPlatform(repoRoot);
  PLATFORM = platform.base;
  app = await LumoApp.start(appBinary);
  // the first start of a sanitised build under load takes a while
  await signInByQr(app, PLATFORM, OWNER);
  await waitFor(() => rows("SELECT 1 FROM chat_rooms WHERE id = 'room-demo-members'").length === 1, 'the team room', 300);
  await waitFor(async () => {
    if (await page(`return !!document.querySelector(arguments[0]);`, [panel])) return true;
    await page(
      `const toggle = document.querySelector('[data-testid="panel-toggle"]');
       if (toggle?.textContent.trim() === '團隊主頁') {
         if (toggle.getAttribute('aria-pressed') !== 'true') toggle.click();
         return true;
       }
       const row = document.querySelector('[data-room-id="room-demo-members"]');
       if (row) row.click();
       else location.hash = '#/messages?chatRoomId=room-demo-members';
       return false;`,
    );
    return false;
  }, 'the team home panel', 300);
});
after(async () => {
  await app?.stop();
  await platform?.stop();
});

it('saves a badge colour; the downloaded QR code reads as the share link', async () => {
  await openPanelTab('WebChat 設定');
  await waitFor(() => clickText(`${panel} [role="tab"]`, '浮動按鈕樣式'), 'the floating button sub-tab', 120);
  // the settings can land after the sub-tab shows and put the loaded colour back: set it until
  // it stands and the save button is enabled
  assert.ok(
    await waitFor(async () => {
      await setValue(`${panel} input[aria-label="按鈕顏色代碼"]`, '#ff5500');
      return clickText(`${panel} button`, '儲存');
    }, 'the save button', 300),
  );
  await waitFor(async () => (await requests('SaveServiceNumberWebchat')).length === 1, 'SaveServiceNumberWebchat');
  const [saved] = await requests('SaveServiceNumberWebchat');
  assert.equal(JSON.parse(saved.variables.request.floatWindowJson).badgeColor, '#ff5500');
  assert.equal(saved.variables.request.featureConfigJson, '');
  await waitFor(
    () => page(`return document.querySelector('[data-testid="webchat-snippet"]')?.textContent.includes('#ff5500') ?? false;`),
    'the snippet with the saved colour',
  );

  const link = await page(`return document.querySelector('[data-testid="webchat-share-link"]')?.textContent ?? '';`);
  assert.match(link, /loginMode=anonymous/);
  assert.ok(await clickText(`${panel} button`, '二維碼'));
  assert.ok(await waitFor(() => clickText(`${panel} button`, '下載二維碼'), 'the download button'));
  const file = path.join(app.home, 'Downloads/LumoDesktop/webchat/webchat-qrcode-anonymous.png');
  await waitFor(() => existsSync(file), file);
  const size = execFileSync('convert', [file, '-format', '%w %h', 'info:'], { encoding: 'utf8' }).trim().split(' ').map(Number);
  assert.deepEqual(size, [300, 300]);
  const rgba = execFileSync('convert', [file, '-depth', '8', 'rgba:-'], { maxBuffer: 16 * 1024 * 1024 });
  assert.equal(jsQR(new Uint8ClampedArray(rgba), size[0], size[1])?.data, link);
});

it('schedules a broadcast to a label with an entry-reason button', async () => {
  await openPanelTab('群發');
  assert.ok(await waitFor(() => clickText(`${panel} button`, '新增群發'), 'the create button', 120));
  const form = `${panel} form[aria-label="新增群發"]`;
  await waitFor(() => page(`return !!document.querySelector(arguments[0]);`, [form]), 'the form');
  // A form's first inputs can come before its scripts take them (the field is then reset to the
  // form's state): each is given again until it stays.
  const name = `${form} label:first-of-type input`;
  await waitFor(async () => {
    await setValue(name, '週年慶通知');
    return page(`return document.querySelector(arguments[0])?.value === arguments[1];`, [name, '週年慶通知']);
  }, 'the name kept');
  const important = `[...document.querySelectorAll(arguments[0] + ' fieldset label')].find((el) => el.textContent.includes('重要'))?.querySelector('input')`;
  await waitFor(async () => {
    await page(`const box = ${important}; if (box && !box.checked) box.click();`, [form]);
    return page(`return ${important}?.checked === true;`, [form]);
  }, 'the label 重要 kept');
  await waitFor(
    async () =>
      (await setValue(`${form} select[aria-label="消息類型"]`, 'template')) &&
      page(`return !!document.querySelector(arguments[0] + ' input[type=file]');`, [form]),
    'the template type kept',
  );
  await waitFor(
    () =>
      page(
        `const input = [...document.querySelectorAll(arguments[0] + ' input[type=file]')][0];
         if (!input) return false;
         const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
         const transfer = new DataTransfer();
         transfer.items.add(new File([bytes], 'banner.png', { type: 'image/png' }));
         input.files = transfer.files;
         input.dispatchEvent(new Event('change', { bubbles: true }));
         return true;`,
        [form, PNG_BASE64],
      ),
    'the template image input',
  );
  await waitFor(() => page(`return document.querySelector(arguments[0])?.textContent.includes('banner.png') ?? false;`, [form]), 'the picked image');
  const titleField = await page(
    `const label = [...document.querySelectorAll(arguments[0] + ' label')].find((el) => el.firstChild?.textContent === '標題');
     if (!label) return false;
     label.querySelector('input').setAttribute('data-e2e', 'title');
     return true;`,
    [form],
  );
  assert.ok(titleField);
  assert.ok(await setValue(`${form} [data-e2e="title"]`, '週年慶'));
  assert.ok(await clickText(`${form} button`, '新增按鈕'));
  assert.ok(await waitFor(() => setValue(`${form} input[aria-label="按鈕 1 文字"]`, '我要諮詢'), 'the button text'));
  assert.ok(await clickText(`${form} button`, '設定動作'));
  const dialog = '[role="dialog"]';
  await waitFor(() => page(`return !!document.querySelector(arguments[0]);`, [dialog]), 'the action dialog');
  assert.ok(
    await page(
      `const label = [...document.querySelectorAll(arguments[0] + ' label')].find((el) => el.textContent.includes('進線原因觸發'));
       label?.querySelector('input').click();
       return !!label;`,
      [dialog],
    ),
  );
  assert.ok(await waitFor(() => clickText(`${dialog} button`, '週年慶活動（0 次進線）'), 'the entry reason'));
  assert.ok(await clickText(`${dialog} button`, '套用'));
  assert.ok(
    await page(
      `const label = [...document.querySelectorAll(arguments[0] + ' label')].find((el) => el.textContent.trim() === '定時發送');
       label?.querySelector('input').click();
       return !!label;`,
      [form],
    ),
  );
  const scheduledAt = await waitFor(
    () => page(`return document.querySelector(arguments[0] + ' input[type="datetime-local"]')?.value || null;`, [form]),
    'the scheduled time',
  );
  assert.ok(await waitFor(() => clickText(`${form} button`, '送出'), 'the submit button'));
  await waitFor(() => clickText(`${dialog} button`, '新增定時任務'), 'the confirmation');
  await waitFor(async () => (await requests('CreateBroadcast')).length === 1, 'CreateBroadcast', 120);
  const log = (await control('requests')).map((entry) => entry.operationName);
  assert.ok(log.indexOf('UploadBroadcastAttachment') < log.indexOf('CreateBroadcast'), 'the image is uploaded first');
  const [created] = await requests('CreateBroadcast');
  const request = created.variables.request;
  assert.equal(request.name, '週年慶通知');
  assert.deepEqual(request.labelIds, ['label-important']);
  assert.equal(request.matchLogic, 'OR');
  assert.equal(request.channel, undefined);
  assert.equal(request.broadcastTime, new Date(scheduledAt).getTime());
  assert.deepEqual(request.content.map((item) => [item.index, item.type]), [[1, 'Template']]);
  const template = JSON.parse(request.content[0].content);
  assert.equal(template.type, 'Carousel');
  assert.equal(template.title, '週年慶');
  assert.match(template.imageUrl, /\/uploaded\//);
  assert.deepEqual(template.actions, [
    {
      type: 'Postback',
      label: '我要諮詢',
      displayText: '我要諮詢',
      data: JSON.stringify({ event: 'InboundReason', sourceId: 'reason-3' }),
    },
  ]);
  await waitFor(() => page(`return document.querySelector(arguments[0])?.textContent.includes('週年慶通知') ?? false;`, [panel]), 'the new card');
});

it('buys message retention with points and the rest through the payment page', async () => {
  await openPanelTab('我的配額');
  const card = `${panel} section[aria-label="訊息保存天數"]`;
  await waitFor(async () => (await textOf(`${card} [data-testid="retention-status"]`)) !== null, 'the retention card', 120);
  assert.match(await textOf(`${card} [data-testid="retention-status"]`), /未購買/);
  const balanceBefore = Number((await textOf(`${panel} [data-testid="quota-balance"]`)).replace(/[^0-9]/g, ''));
  assert.ok(await clickText(`${card} button`, '購買延長包'));
  const dialog = '[role="dialog"][aria-label="訊息保存天數"]';
  // the rules can load after the dialog shows and reset the choice: choose until the button takes it
  assert.ok(
    await waitFor(
      async () =>
        (await checkLabel(dialog, '訊息延長 180 天')) &&
        (await checkLabel(dialog, '我已清楚上述套餐規則、生效方式與退款說明')) &&
        clickText(`${dialog} button`, '繼續支付'),
      'the continue button',
    ),
  );
  const confirm = '[role="dialog"][aria-label="Velnok 點加金支付"]';
  assert.ok(await waitFor(() => setValue(`${confirm} input[inputmode="numeric"]`, '100'), 'the points field'));
  await waitFor(async () => (await textOf(`${confirm} [data-testid="quota-payable"]`))?.includes('NTD 225'), 'the payable cash');
  assert.ok(await clickText(`${confirm} button`, '前往付款'));

  const payment = '[role="dialog"][aria-label="支付配額訂單"]';
  await waitFor(async () => (await requests('PayQuotaOrder')).length === 1, 'PayQuotaOrder', 120);
  const [created] = await requests('CreateQuotaOrder');
  assert.equal(created.variables.request.deductDirvoPoints, 100);
  assert.equal(created.variables.request.payableCash, 225);
  assert.equal(created.variables.request.durationDays, 180);
  const [paid] = await requests('PayQuotaOrder');
  const { orderId } = paid.variables.request;
  const { src, shown } = await payInFrame(payment);
  assert.equal(new URL(src).origin, PLATFORM);
  assert.equal(new URL(shown[0]).pathname, `/pay/${orderId}`);
  assert.match(shown[1], /應付金額 NTD 225/);
  // the page's completion message closes the dialog by itself
  await waitFor(() => page(`return !document.querySelector(arguments[0]);`, [payment]), 'the payment dialog closing', 120);
  await waitFor(async () => /已生效方案/.test((await textOf(`${card} [data-testid="retention-status"]`)) ?? ''), 'the bought plan', 120);
  const balanceAfter = Number((await textOf(`${panel} [data-testid="quota-balance"]`)).replace(/[^0-9]/g, ''));
  assert.equal(balanceAfter, balanceBefore - 100);
  const state = await control('quota');
  assert.equal(state.orders.find((order) => order.orderId === orderId)?.status, 'Paid');
});

it('buys a robot through the payment page and attaches it', async () => {
  await openPanelTab('分身設定');
  await waitFor(async () => (await textOf(`${panel} [data-testid="ai-status"]`))?.includes('服務中'), 'the AI service status', 120);
  assert.ok(await waitFor(() => clickText(`${panel} button`, '選擇機器人'), 'the robot picker'));
  const list = `${panel} section[aria-label="我的機器人"]`;
  assert.ok(await waitFor(() => clickText(`${list} button`, '購買新的機器人'), 'the buy button'));
  const purchase = `${panel} section[aria-label="購買新的機器人"]`;
  assert.ok(await waitFor(() => clickLabel(purchase, '分身月方案'), 'the monthly plan'));
  assert.ok(await clickText(`${purchase} button`, '下一步'));
  assert.ok(await waitFor(() => markLabelled(purchase, '機器人名稱', 'robot-name'), 'the robot name'));
  assert.ok(await setValue(`${purchase} [data-e2e="robot-name"]`, '新分身'));
  assert.ok(await markLabelled(purchase, '抵扣點數', 'robot-points'));
  assert.ok(await setValue(`${purchase} [data-e2e="robot-points"]`, '12'));
  await waitFor(async () => (await textOf(`${purchase} [data-testid="robot-payable"]`))?.includes('CNY 7'), 'the payable cash');
  assert.ok(await clickText(`${purchase} button`, '建立訂單'));

  const payment = '[role="dialog"][aria-label="支付機器人訂單"]';
  await waitFor(async () => (await requests('CreateRobotOrder')).length === 1, 'CreateRobotOrder', 120);
  const [created] = await requests('CreateRobotOrder');
  assert.equal(created.variables.request.name, '新分身');
  assert.equal(created.variables.request.payableCash, 7);
  const { shown } = await payInFrame(payment);
  assert.match(new URL(shown[0]).pathname, /^\/pay\//);
  await waitFor(() => page(`return !document.querySelector(arguments[0]);`, [payment]), 'the payment dialog closing', 120);
  await waitFor(() => page(`return document.body.textContent.includes('支付成功');`), '"支付成功"', 60);

  const bought = `${list} li[aria-label="新分身"]`;
  await waitFor(async () => (await textOf(bought))?.includes('空閒・可掛接'), 'the bought robot ready', 120);
  assert.ok(await clickText(`${bought} button`, '掛接'));
  assert.ok(await waitFor(() => clickText(`${bought} button`, '確定'), 'the attach confirmation'));
  await waitFor(async () => (await requests('SaveServiceNumberRobot')).length === 1, 'SaveServiceNumberRobot', 120);
  const [saved] = await requests('SaveServiceNumberRobot');
  assert.equal(saved.variables.request.useRobot, true);
  assert.match(saved.variables.request.robotId, /^robot-bought-/);
  await waitFor(() => page(`return /機器人ID: robot-bought-/.test(document.body.textContent);`), 'the attached robot id', 60);
});
