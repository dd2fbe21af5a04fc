import { afterEach, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { platformClient } from './graphqlLogin.mjs';

let platform;
const SN = 'sn-demo-boss';

const client = platformClient(() => platform.url);

/** A GraphQL caller of the signed-in account; its token is `token`. */
async function login(mobile) {
  const token = await client.loginToken(mobile);
  const gql = (query, variables) => client.post('/graphql', { query, variables }, { authorization: `Bearer ${token}` });
  gql.token = token;
  return gql;
}

const SAVE_WEBCHAT =
  'mutation($request: SaveServiceNumberWebchatRequest!) { saveServiceNumberWebchat(request: $request) { success msg data } }';
const WEBCHAT = 'query($r: ServiceNumberWebchatItemRequest!) { serviceNumberWebchatItem(request: $r) { success data { floatWindowJson featureConfigJson webchatUrl sourceThemeName } } }';
const SAVE_REASON = 'mutation($r: SaveInboundReasonRequest!) { saveInboundReason(request: $r) { success msg data } }';
const REASONS = 'query($r: InboundReasonListRequest!) { inboundReasonList(request: $r) { data { items totalCount webchatUrl } } }';
const CREATE_BROADCAST = 'mutation($r: CreateBroadcastRequest!) { createBroadcast(request: $r) { success msg data { id status } } }';
const UPLOAD = 'mutation($request: UploadBroadcastAttachmentRequest!) { uploadBroadcastAttachment(request: $request) { success msg data { type name size url } } }';

async function multipart(gql, query, variables, path, bytes, name, type) {
  const form = new FormData();
  form.append('operations', JSON.stringify({ query, variables }));
  form.append('map', JSON.stringify({ 0: [path] }));
  form.append('0', new Blob([bytes], { type }), name);
  const response = await fetch(`${platform.url}/graphql`, { method: 'POST', headers: { authorization: `Bearer ${gql.token}` }, body: form });
  return response.json();
}

beforeEach(async () => {
  platform = await startDevPlatform({ port: 0 });
});
afterEach(async () => {
  await platform.close();
});

describe('administration content', () => {
  it('stores the web chat icon, serves it, and writes its address into the float window', async () => {
    const owner = await login('912345678');
    const icon = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    const request = { serviceNumberId: SN, themeConfigJson: '{}', floatWindowJson: '{"badgeColor":"#ff0000"}', monitorRulesJson: '[]', featureConfigJson: '', headerImage: null };
    const saved = await multipart(owner, SAVE_WEBCHAT, { request }, 'variables.request.headerImage', icon, 'icon.png', 'image/png');
    assert.equal(saved.data.saveServiceNumberWebchat.data, true);
    const read = (await owner(WEBCHAT, { r: { serviceNumberId: SN } })).data.serviceNumberWebchatItem.data;
    const floatWindow = JSON.parse(read.floatWindowJson);
    assert.equal(floatWindow.badgeColor, '#ff0000');
    assert.match(floatWindow.headerImage.url, /\/uploaded\//);
    const served = await fetch(floatWindow.headerImage.url);
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), icon);
    assert.equal(read.featureConfigJson, '');
  });

  it('serves two preset themes over REST', async () => {
    const owner = await login('912345678');
    const post = async (path) =>
      (await fetch(`${platform.url}${path}`, { method: 'POST', headers: { authorization: `Bearer ${owner.token}`, 'content-type': 'application/json' }, body: '{}' })).json();
    const list = await post('/base/theme/v1/list');
    assert.equal(list.data.items.length, 2);
    const theme = await post(`/base/theme/v1/item/${encodeURIComponent(list.data.items[1].id)}`);
    assert.equal(JSON.parse(theme.data.configJson).primaryColor, '#ea580c');
  });

  it('keeps an entry reason’s millisecond validity beyond 32 bits', async () => {
    const owner = await login('912345678');
    const validityPeriod = Date.UTC(2027, 0, 31);
    const saved = await owner(SAVE_REASON, { r: { sourceName: '展場', sourceType: 'CUSTOM', status: true, validityPeriod, labelIds: [] } });
    assert.equal(saved.data.saveInboundReason.data.validityPeriod, validityPeriod);
    const list = (await owner(REASONS, { r: { key: '展場', pageIndex: 0, pageSize: 100 } })).data.inboundReasonList.data;
    assert.equal(list.totalCount, 1);
    assert.match(list.webchatUrl, /^http:\/\//);
    const all = (await owner(REASONS, { r: { pageIndex: 0, pageSize: 100 } })).data.inboundReasonList.data.items;
    assert.deepEqual(new Set(all.map((r) => r.status)), new Set(['Enable', 'Disable', 'Expiring', 'Expired']));
  });

  it('refuses content writes below Manager, with the msg', async () => {
    const secretary = await login('912000111');
    const cases = [
      [SAVE_REASON, { r: { sourceName: 'x', sourceType: 'CUSTOM', status: true, labelIds: [] } }, 'saveInboundReason'],
      [CREATE_BROADCAST, { r: { serviceNumberId: SN, name: 'x', labelIds: ['a'], matchLogic: 'OR', content: [{ index: 1, type: 'Text', content: '{"text":"x"}' }] } }, 'createBroadcast'],
      [SAVE_WEBCHAT, { request: { serviceNumberId: SN, themeConfigJson: '', floatWindowJson: '', monitorRulesJson: '', featureConfigJson: '' } }, 'saveServiceNumberWebchat'],
    ];
    for (const [query, variables, field] of cases) {
      const answer = (await secretary(query, variables)).data[field];
      assert.equal(answer.success, false, field);
      assert.equal(answer.msg, '只有擁有者或管理員可以修改服務號設定');
    }
  });

  it('uploads broadcast attachments under /uploaded/ and creates a scheduled broadcast', async () => {
    const owner = await login('912345678');
    const uploaded = await multipart(owner, UPLOAD, { request: { file: null, messageType: 'Image' } }, 'variables.request.file', Buffer.from('abc'), 'a.png', 'image/png');
    const data = uploaded.data.uploadBroadcastAttachment.data;
    assert.equal(data.type, 'Image');
    assert.equal(data.size, 3);
    assert.equal(await (await fetch(data.url.replace('/uploaded/', '/uploaded/thumb-'))).text(), 'abc');
    const created = await owner(CREATE_BROADCAST, {
      r: { serviceNumberId: SN, name: '新品', labelIds: ['label-important'], matchLogic: 'OR', content: [{ index: 1, type: 'Text', content: '{"text":"hi"}' }], broadcastTime: Date.now() + 3_600_000 },
    });
    assert.equal(created.data.createBroadcast.data.status, 'Will');
  });
});
