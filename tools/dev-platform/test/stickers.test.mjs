import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { unzipSync } from 'fflate';
import { startDevPlatform } from '../src/app.mjs';
import { DEMO_OTP } from '../src/store.mjs';
import { stickerPackageEntries } from '../scripts/build-sticker-package.mjs';

let platform;

const post = (path, body, headers = {}) =>
  fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

async function login() {
  const otp = await post('/graphql', {
    query: 'mutation RequestLoginOtp($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
    variables: { r: { countryCode: '+886', mobile: '0912000111' } },
  }).then((r) => r.json());
  const result = await post('/graphql', {
    query: 'mutation LoginWithOtp($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }',
    variables: { r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP } },
  }).then((r) => r.json());
  return result.data.loginWithOtp.data.tokenId;
}

const gql = (token, query, variables) =>
  post('/graphql', { query, variables }, { authorization: `Bearer ${token}` }).then((r) => r.json());

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());

describe('sticker packages', () => {
  it('lists the packages and answers one package with its stickers', async () => {
    const token = await login();
    const list = await gql(token, 'query L($r: StickerPackageListRequest!) { stickerPackageList(request: $r) { success data { items { id name iconId } } } }', { r: {} });
    assert.deepEqual(
      list.data.stickerPackageList.data.items.map((item) => item.id),
      ['pkg-demo-1', 'pkg-demo-empty', null],
    );
    const item = await gql(token, 'query I($r: StickerPackageItemRequest!) { stickerPackageItem(request: $r) { success msg data { id stickers { id fileId } } } }', { r: { id: 'pkg-demo-1' } });
    assert.equal(item.data.stickerPackageItem.data.stickers.length, 5);
    const missing = await gql(token, 'query I($r: StickerPackageItemRequest!) { stickerPackageItem(request: $r) { success msg } }', { r: { id: 'nope' } });
    assert.deepEqual(missing.data.stickerPackageItem, { success: false, msg: '貼圖包不存在' });
  });

  it('serves the committed archive, which the script still builds the same way', async () => {
    const token = await login();
    const response = await post('/base/sticker/package/v1/download/pkg-demo-1', undefined, { authorization: `Bearer ${token}` });
    assert.equal(response.status, 200);
    const served = new Uint8Array(await response.arrayBuffer());
    const committed = readFileSync(new URL('../fixtures/sticker-package.zip', import.meta.url));
    assert.deepEqual(Buffer.from(served), committed);
    const entries = unzipSync(served);
    const built = stickerPackageEntries();
    assert.deepEqual(Object.keys(entries).sort(), Object.keys(built).sort());
    for (const [name, bytes] of Object.entries(built)) assert.deepEqual(Buffer.from(entries[name]), Buffer.from(bytes), name);
    const head = (name, length) => Buffer.from(entries[`pkg-demo-1/${name}`].subarray(0, length)).toString('latin1');
    assert.equal(head('stk-smile.png', 4), '\x89PNG');
    assert.equal(head('stk-wave.gif', 6), 'GIF89a');
    assert.equal(head('stk-heart.WEBP', 16).slice(8, 16), 'WEBPVP8L');
    const empty = await post('/base/sticker/package/v1/download/pkg-demo-empty', undefined, { authorization: `Bearer ${token}` });
    assert.equal(empty.status, 404);
  });
});
