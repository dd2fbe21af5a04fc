// The team room's "團隊主頁" in the real shell against the dev platform, as the demo owner: promote
// the secretary and rename the service number, read the invitation QR code from the window's
// pixels and verify its code, bind LINE OA again after unbinding it, bind Facebook Messenger through
// the Meta authorisation page the desktop's browser opens, and edit the owner's brand business card.
//   node team_admin_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import { createDecipheriv } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import jsQR from 'jsqr';

import { LumoApp, captureWhenPainted, clickByText, installRecordingBrowser, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, outDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && outDir, 'usage: team_admin_test.mjs <LumoDesktop> <repository root> <png dir>');
const OWNER = 'acc-demo-owner';
const TEAM_ROOM = 'room-demo-members';
const PANEL = '[aria-label="團隊主頁"]';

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

/** Clicks the first element under `selector` whose text (or aria-label) is `text`. */
const click = (selector, text) => clickByText(app, selector, text);
const clickWhenThere = (selector, text) => waitFor(() => click(selector, text), `"${text}" under ${selector}`);

/** Types into the input or text area labelled `label` as a user's typing would. */
const fill = (label, value) =>
  app.driver.execute(
    `const field = [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent.trim() === arguments[0])
       ?.querySelector('input, textarea');
     if (!field) return false;
     const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, arguments[1]);
     field.dispatchEvent(new Event('input', { bubbles: true }));
     return field.value === arguments[1];`,
    [label, value],
  );
const fillWhenThere = (label, value) => waitFor(() => fill(label, value), `the field ${label}`);
const text = (selector) => app.driver.execute(`return document.querySelector(arguments[0])?.textContent ?? '';`, [selector]);

/** The main window's pixels once painted, saved for a person to look at too. */
const capture = (name) => captureWhenPainted(app, '^LumoDesktop$', path.join(outDir, name));

function decodeQr(image) {
  const rgba = new Uint8ClampedArray(image.width * image.height * 4);
  for (let i = 0, j = 0; i < image.rgb.length; i += 3, j += 4) {
    rgba[j] = image.rgb[i];
    rgba[j + 1] = image.rgb[i + 1];
    rgba[j + 2] = image.rgb[i + 2];
    rgba[j + 3] = 255;
  }
  return jsQR(rgba, image.width, image.height)?.data ?? null;
}

/** GraphQL as an account signed in with a one-time password of the dev platform. */
async function signedInGraphql(mobile) {
  const { DEMO_OTP } = await import(path.join(repoRoot, 'tools/dev-platform/src/store.mjs'));
  const post = async (query, variables, token) => {
    const response = await fetch(`${platform.base}/graphql`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify({ query, variables }),
    });
    return response.json();
  };
  const otp = await post('mutation($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }', {
    r: { countryCode: '+886', mobile },
  });
  const login = await post('mutation($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }', {
    r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP },
  });
  const token = login.data.loginWithOtp.data.tokenId;
  return (query, variables) => post(query, variables, token);
}

/** The record inside an invite link's data, under the build's (development) invite-link key. */
function inviteRecordOf(link) {
  const cmake = readFileSync(path.join(repoRoot, 'frontend/CMakeLists.txt'), 'utf8');
  const key = /set\(lumo_dev_invite_link_key "([0-9]{16})"\)/.exec(cmake)[1];
  const decipher = createDecipheriv('aes-128-ecb', Buffer.from(key, 'utf8'), null);
  const data = new URL(link).searchParams.get('data');
  return JSON.parse(Buffer.concat([decipher.update(Buffer.from(data, 'base64')), decipher.final()]).toString('utf8'));
}

it('signs the owner in and opens the team room’s "團隊主頁"', async () => {
  const onceToken = await waitFor(async () => (await requests('LoginWithQRcode')).at(-1)?.variables?.request?.onceToken ?? null, 'the QR login poll');
  await control('qr', 'POST', { onceToken, accountId: OWNER, status: 'Agree' });
  await waitFor(
    () => app.driver.execute(`const row = document.querySelector('[data-testid="room-list"] [data-room-id="${TEAM_ROOM}"]'); row?.click(); return !!row;`),
    'the team room row',
    600,
  );
  await waitFor(async () => {
    if (await app.driver.execute(`return !!document.querySelector('${PANEL} [role="tab"]');`)) return true;
    await app.driver.execute(
      `const toggle = document.querySelector('[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"] [data-testid="panel-toggle"]');
       if (toggle && toggle.getAttribute('aria-pressed') !== 'true') toggle.click();`,
    );
    return false;
  }, 'the team home panel', 300);
  await waitFor(async () => (await text(PANEL)).includes('示範秘書'), 'the members');
});

it('promotes the secretary (the server holds Manager) and renames the service number', async () => {
  await clickWhenThere(`${PANEL} button`, '設為管理員 示範秘書');
  await waitFor(async () => (await requests('SetMemberPrivilege')).length === 1, 'SetMemberPrivilege');
  assert.deepEqual((await requests('SetMemberPrivilege'))[0].variables.request, {
    serviceNumberId: 'sn-demo-boss',
    memberId: 'emp-demo-agent',
    privilege: 'Manager',
  });
  await waitFor(async () => (await requests('ServiceNumberMemberList')).length >= 2, 'the members reloaded');
  await waitFor(
    () => app.driver.execute(`return [...document.querySelectorAll('${PANEL} li')].some((li) => li.textContent.includes('示範秘書') && li.textContent.includes('管理員'));`),
    'the secretary shown as 管理員',
  );

  await clickWhenThere(`${PANEL} button`, '編輯服務號名稱');
  await waitFor(
    () =>
      app.driver.execute(
        `const input = document.querySelector('${PANEL} input[aria-label="服務號名稱"]');
         if (!input) return false;
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Lumo 新商務號');
         input.dispatchEvent(new Event('input', { bubbles: true }));
         return input.value === 'Lumo 新商務號';`,
      ),
    'the name field',
  );
  await clickWhenThere(`${PANEL} button`, '儲存');
  await waitFor(async () => (await requests('UpdateServiceNumber')).length === 1, 'UpdateServiceNumber');
  assert.deepEqual((await requests('UpdateServiceNumber'))[0].variables.request, { id: 'sn-demo-boss', name: 'Lumo 新商務號' });
  await waitFor(async () => (await text(PANEL)).includes('Lumo 新商務號'), 'the new name in the panel');
});

it('shows an invitation QR code whose link carries the code the server verifies', async () => {
  await clickWhenThere(`${PANEL} button`, '邀請成員');
  const code = await waitFor(async () => (await text('[data-testid="invite-code"]')).trim() || null, 'the invitation code');
  await waitFor(() => app.driver.execute(`return document.querySelector('[data-testid="invite-qr"]')?.complete === true;`), 'the QR image');
  const link = await waitFor(async () => decodeQr(await capture('team-admin-invite.png')), 'a QR code in the window pixels', 20);
  assert.equal(new URL(link).pathname, '/open/invite');
  const record = inviteRecordOf(link);
  assert.equal(record.code, code);
  assert.equal(record.inviteCode, code);
  assert.equal(record.joinType, 'JoinServiceNumber');
  assert.equal(record.serviceNumberId, 'sn-demo-boss');
  assert.equal(record.tenantId, 'tenant-demo');
  // the code is live on the server: a newly registered account (already in the demo team) is
  // told so, where a retired or unknown code would be refused as such
  const gql = await signedInGraphql('955000009');
  const answer = await gql('query($r: VerifyInvitationCodeRequest!) { verifyInvitationCode(request: $r) { msg } }', { r: { code } });
  assert.equal(answer.data.verifyInvitationCode.msg, 'Member already exists');
  await clickWhenThere('[role="dialog"] button', '關閉');
});

it('binds LINE OA again after unbinding it in the channels tab', async () => {
  await clickWhenThere(`${PANEL} [role="tab"]`, '社群通訊串接');
  const lineCard = `${PANEL} li[aria-label="LINE OA"]`;
  await clickWhenThere(`${lineCard} button`, '解除綁定');
  await clickWhenThere('[role="dialog"] button', '解除綁定');
  await waitFor(() => app.driver.execute(`return document.querySelector('${lineCard}')?.dataset.bound === 'false';`), 'LINE OA unbound');
  await clickWhenThere(`${lineCard} button`, '綁定');
  await fillWhenThere('Provider ID', 'provider-e2e');
  await fillWhenThere('Channel ID', 'channel-e2e');
  await fillWhenThere('Channel Secret', 'secret-e2e');
  await clickWhenThere(`${lineCard} button[type="submit"]`, '綁定');
  await waitFor(() => app.driver.execute(`return document.querySelector('${lineCard}')?.dataset.bound === 'true';`), 'LINE OA bound');
  assert.deepEqual((await requests('BindLineChannel'))[0].variables.request, {
    providerId: 'provider-e2e',
    channelId: 'channel-e2e',
    channelSecret: 'secret-e2e',
    serviceNumberId: 'sn-demo-boss',
  });
  assert.equal(await app.driver.execute(`return document.body.innerHTML.includes('secret-e2e');`), false);
});

it('binds Facebook Messenger through the Meta page the desktop browser opens', async () => {
  // The desktop's default browser for this HOME writes down what it opens.
  const openedFile = installRecordingBrowser(app.home);

  const facebookCard = `${PANEL} li[aria-label="Facebook Messenger"]`;
  await clickWhenThere(`${facebookCard} button`, '綁定');
  await waitFor(async () => (await app.driver.execute("return document.querySelector('[role=dialog]')?.textContent ?? ''")).includes('綁定 Facebook Messenger'), 'the Facebook dialog');
  await clickWhenThere('[role="dialog"] button', '開始授權');
  const opened = await waitFor(
    () => (existsSync(openedFile) ? readFileSync(openedFile, 'utf8').trim() || null : null),
    'the Meta page in the desktop browser',
    200,
  );
  const authorize = new URL(opened);
  assert.equal(authorize.pathname, '/meta/authorize');
  const state = authorize.searchParams.get('state');
  assert.ok(state);
  const page = await fetch(opened);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /data-channel="facebook"/);
  await waitFor(async () => (await requests('PollMetaOAuthSession')).length > 0, 'the client polling the session');
  // the user grants access on the Meta page
  await control('meta', 'POST', { state, outcome: 'complete' });
  await waitFor(() => app.driver.execute(`return document.querySelector('${facebookCard}')?.dataset.bound === 'true';`), 'Facebook bound', 120);
  const [bind] = await requests('BindFacebookChannel');
  assert.equal(bind.variables.request.serviceNumberId, 'sn-demo-boss');
  assert.equal(bind.variables.request.code, 'facebook-page-1');
  assert.match(bind.variables.request.accessToken, /^meta-token-/);
  assert.equal(await app.driver.execute(`return document.body.innerHTML.includes('meta-token-');`), false);
});

it('edits the owner’s brand card: UpdateAicard, and the new title shows', async () => {
  await clickWhenThere(`${PANEL} [role="tab"]`, '主頁');
  await clickWhenThere(`${PANEL} [role="tab"]`, '第 2 張');
  await clickWhenThere(`${PANEL} button`, '編輯個人品牌名片');
  await fillWhenThere('名片職稱', '執行長');
  await clickWhenThere('form[aria-label="編輯電子名片"] button[type="submit"]', '儲存');
  await waitFor(async () => (await requests('UpdateAicard')).length === 1, 'UpdateAicard');
  const [update] = await requests('UpdateAicard');
  assert.equal(update.variables.request.id, 'card-owner-brand');
  assert.equal(update.variables.request.title, '執行長');
  assert.equal(update.variables.request.taxId, '12345678');
  await clickWhenThere(`${PANEL} [role="tab"]`, '第 2 張');
  await waitFor(async () => (await text(`${PANEL} article`)).includes('執行長'), 'the new title on the card');
  await capture('team-admin-card.png');
});
