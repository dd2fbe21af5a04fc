import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { DEMO_OTP } from '../src/store.mjs';
import { signedInSocket } from './socketSupport.mjs';

let platform;
let token;

const post = async (path, body = {}, headers = {}) => {
  const response = await fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
  return response.json();
};
const gql = (query, variables) => post('/graphql', { query, variables }, { authorization: `Bearer ${token}` });

async function login() {
  const otp = await post('/graphql', {
    query: 'mutation($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
    variables: { r: { countryCode: '+886', mobile: '912345678' } },
  });
  const answer = await post('/graphql', {
    query: 'mutation($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }',
    variables: { r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP } },
  });
  return answer.data.loginWithOtp.data.tokenId;
}

const SN = 'sn-demo-boss';
const CREATE = 'mutation($r: CreateLabelRequest!) { createLabel(request: $r) { success code msg data { id } } }';
const BIND = 'mutation($r: AddObjectToLabelRequest!) { addObjectToLabel(request: $r) { success code data } }';
const LABELS = 'query($r: LabelListRequest!) { labelList(request: $r) { data { refreshTime hasNextPage items { id status } } } }';
const ADD_FAVORITE = 'mutation($r: AddFavoriteRequest!) { addFavorite(request: $r) { success code msg data { id } } }';
const VIP = 'mutation($r: VipBindLabelObjectRequest!) { vipBindLabelObject(request: $r) { success data { id labelId } } }';

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(async () => {
  await platform.close();
});
beforeEach(async () => {
  await post('/__control/crm/reseed');
  token = await login();
});

describe('customers', () => {
  it('refuses a 51st live label and a 101st binding', async () => {
    const created = [];
    for (let i = 0; i < 46; i += 1) {
      const answer = await gql(CREATE, { r: { name: `L${i}`, serviceNumberId: SN } });
      created.push(answer.data.createLabel);
    }
    assert.ok(created.every((item) => item.success));
    const refused = (await gql(CREATE, { r: { name: 'one more', serviceNumberId: SN } })).data.createLabel;
    assert.deepEqual([refused.success, refused.code, refused.data], [false, 'LABEL_LIMIT', null]);

    const labelId = created[0].data.id;
    const ids = Array.from({ length: 100 }, (_, i) => `obj-${i}`);
    assert.equal((await gql(BIND, { r: { labelId, objectIds: ids } })).data.addObjectToLabel.success, true);
    const full = (await gql(BIND, { r: { labelId, objectIds: ['obj-100'] } })).data.addObjectToLabel;
    assert.deepEqual([full.success, full.code], [false, 'LABEL_OBJECT_LIMIT']);
  });

  it('gives the first two service customers the accounts of an authorised and an unauthorised card profile', async () => {
    const DETAIL =
      'query($r: TenantContactDetailRequest!, $sn: String!) { tenantContactDetail(request: $r, serviceNumberId: $sn) { data { id accountId } } }';
    const PROFILE =
      'query($r: CustomerAicardProfileRequest!) { customerAicardProfile(request: $r) { data { state } } }';
    const states = [];
    for (const id of ['contact-room-svc-active-01', 'contact-room-svc-active-02', 'contact-room-svc-active-03']) {
      const detail = (await gql(DETAIL, { r: { id }, sn: SN })).data.tenantContactDetail.data;
      const profile = detail.accountId
        ? (await gql(PROFILE, { r: { accountId: detail.accountId, tenantId: 'tenant-demo' } })).data.customerAicardProfile.data
        : null;
      states.push([detail.accountId, profile?.state ?? null]);
    }
    assert.deepEqual(states, [
      ['acc-customer-authorized', 'AUTHORIZED'],
      ['acc-customer-unauthorized', 'REGISTERED_UNAUTHORIZED'],
      [null, null],
    ]);
  });

  it('answers FAVORITE_EXIST without data for a live favourite', async () => {
    const answer = (await gql(ADD_FAVORITE, { r: { objectId: 'cust-050', type: 'Contact' } })).data.addFavorite;
    assert.deepEqual([answer.success, answer.code, answer.data], [false, 'FAVORITE_EXIST', null]);
    const added = (await gql(ADD_FAVORITE, { r: { objectId: 'cust-090', type: 'Contact' } })).data.addFavorite;
    assert.equal(added.data.id, `fav-${SN}-cust-090`);
  });

  it('advances refreshTime on writes and pushes LabelObject for VIP writes', async () => {
    const before = (await gql(LABELS, { r: { serviceNumberId: SN, refreshTime: 0 } })).data.labelList.data.refreshTime;
    await gql(CREATE, { r: { name: '新的', serviceNumberId: SN } });
    const page = (await gql(LABELS, { r: { serviceNumberId: SN, refreshTime: before } })).data.labelList.data;
    assert.equal(page.items.length, 1);
    assert.ok(page.refreshTime > before);

    const socket = await signedInSocket(platform, token);
    const pushed = new Promise((resolve) => socket.on('message', (payload) => resolve(payload)));
    const bound = (await gql(VIP, { r: { objectId: 'cust-090', serviceNumberId: SN } })).data.vipBindLabelObject;
    const notice = await pushed;
    socket.close();
    assert.equal(bound.data.labelId, 'label-vip-demo');
    assert.deepEqual([notice.code, notice.event, notice.content.labelObject.objectId], ['LabelObject', 'VIPBind', 'cust-090']);
  });
});
