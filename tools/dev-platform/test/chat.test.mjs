import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { DEMO_OTP } from '../src/store.mjs';

let platform;

const post = (path, body, headers = {}) =>
  fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });

async function gql(token, operationName, query, variables = {}) {
  const response = await post(
    '/graphql',
    { query, variables, operationName },
    { authorization: `Bearer ${token}` },
  );
  return (await response.json()).data;
}

async function login(mobile) {
  const otp = await post('/graphql', {
    operationName: 'RequestLoginOtp',
    query:
      'mutation RequestLoginOtp($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
    variables: { r: { countryCode: '+886', mobile } },
  }).then((r) => r.json());
  const result = await post('/graphql', {
    operationName: 'LoginWithOtp',
    query:
      'mutation LoginWithOtp($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }',
    variables: {
      r: {
        onceToken: otp.data.requestLoginOtp.data.onceToken,
        checkCode: DEMO_OTP,
      },
    },
  }).then((r) => r.json());
  return result.data.loginWithOtp.data.tokenId;
}

const WEIGHT =
  'query WeightSyncRoomList($request: WeightSyncRoomListRequest!) { weightSyncRoomList(request: $request) { success data { weight hasNextPage totalCount items { id agentId sessionStatus } } } }';
const END =
  'query EndRoomList($request: EndRoomListRequest!) { endRoomList(request: $request) { success data { refreshTime hasNextPage totalCount items { id sessionStatus sessionId } } } }';
const LESS =
  'query getLessThanSquenceMessages($request: MessageRequest) { getLessThanSquenceMessages(request: $request) { success data { items { id sequence } } } }';

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());

describe('chat operations', () => {
  it('pages the in-service list by weight, "mine" by member id', async () => {
    const token = await login('0912000111');
    const first = (
      await gql(token, 'WeightSyncRoomList', WEIGHT, {
        request: { pageSize: 15, weight: 0 },
      })
    ).weightSyncRoomList.data;
    assert.equal(first.items.length, 15);
    assert.equal(first.hasNextPage, true);
    const second = (
      await gql(token, 'WeightSyncRoomList', WEIGHT, {
        request: { pageSize: 15, weight: first.weight },
      })
    ).weightSyncRoomList.data;
    assert.equal(first.items.length + second.items.length, first.totalCount);
    const mine = (
      await gql(token, 'WeightSyncRoomList', WEIGHT, {
        request: { pageSize: 50, weight: 0, memberId: 'emp-demo-agent' },
      })
    ).weightSyncRoomList.data;
    assert.ok(
      mine.items.every(
        (room) => room.agentId === 'emp-demo-agent' || room.sessionStatus === 'DistributeActive',
      ),
    );
    assert.ok(mine.items.length < first.totalCount);
  });

  it('lists rooms that enter service without a weight, on a later page', async () => {
    const token = await login('0912000111');
    const page = async (weight) =>
      (await gql(token, 'WeightSyncRoomList', WEIGHT, { request: { pageSize: 15, weight } }))
        .weightSyncRoomList.data;
    await post('/__control/customer/message', { customerId: 'room-svc-done-01', text: '又來了' });
    const listed = [];
    let cursor = 0;
    let total = 0;
    for (let more = true; more; ) {
      const data = await page(cursor);
      listed.push(...data.items);
      total = data.totalCount;
      cursor = data.weight;
      more = data.hasNextPage;
    }
    assert.equal(listed.length, total);
    assert.deepEqual(
      listed.filter((room) => room.id === 'room-svc-done-01'),
      [{ id: 'room-svc-done-01', agentId: null, sessionStatus: 'DistributeActive' }],
    );
    // the next first page lists it again in the same place
    const again = [];
    for (let weight = 0, more = true; more; ) {
      const data = await page(weight);
      again.push(...data.items.map((room) => room.id));
      weight = data.weight;
      more = data.hasNextPage;
    }
    assert.deepEqual(again, listed.map((room) => room.id));
  });

  it('lists the shared session in the processed list as stopped', async () => {
    const token = await login('0912000111');
    const done = (
      await gql(token, 'EndRoomList', END, {
        request: { pageSize: 100, refreshTime: 0 },
      })
    ).endRoomList.data;
    assert.deepEqual(
      done.items.find((room) => room.id === 'room-svc-both'),
      {
        id: 'room-svc-both',
        sessionStatus: 'AgentStop',
        sessionId: 'session-both',
      },
    );
  });

  it('pages a long history below a sequence', async () => {
    const token = await login('0912000111');
    const page = (
      await gql(token, 'getLessThanSquenceMessages', LESS, {
        request: { roomId: 'room-svc-history', sequence: 101, pageSize: 10 },
      })
    ).getLessThanSquenceMessages.data.items;
    assert.deepEqual(
      page.map((m) => m.sequence),
      [100, 99, 98, 97, 96, 95, 94, 93, 92, 91],
    );
  });
});
