import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { io } from 'socket.io-client';
import { startDevPlatform } from '../src/app.mjs';
import { DEMO_OTP } from '../src/store.mjs';
import { signedInSocket, until } from './socketSupport.mjs';

let platform;

const post = async (path, body = {}, headers = {}) => {
  const response = await fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
};
const gql = async (query, variables, token) =>
  (await post('/graphql', { query, variables }, token ? { authorization: `Bearer ${token}` } : {})).body;

async function login(mobile = '912345678') {
  const otp = await gql('mutation($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }', {
    r: { countryCode: '+886', mobile },
  });
  const answer = await gql('mutation($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }', {
    r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP },
  });
  return answer.data.loginWithOtp.data.tokenId;
}

const LIST = 'query($r: OfflineMessageListRequest!) { offlineMessageList(request: $r) { success msg data { count hasNextPage refreshTime items { id createTime data sequence } } } }';
const CLEAN = 'mutation($r: OfflineMessageCleanRequest!) { offlineMessageClean(request: $r) { success data msg } }';

const connectedSocket = (token) => signedInSocket(platform, token);

const socketLog = async (event) =>
  (await (await fetch(`${platform.url}/__control/requests`)).json()).filter((e) => e.kind === 'socket' && e.event === event);

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(async () => {
  await platform.close();
});
beforeEach(async () => {
  await post('/__control/socket/restore');
  await post('/__control/offline/page-size', { pageSize: 100 });
});

describe('pushes and the offline queue', () => {
  it('delivers a push with an ack request and logs the answer', async () => {
    const token = await login();
    const socket = await connectedSocket(token);
    socket.on('message', (payload, ack) => ack({ name: payload.name, ack: true, action: 'received' }));
    const pushed = await post('/__control/socket/push', { accountId: 'acc-demo-owner', payload: { name: 'Lumo.Notice', code: 'ToDo', event: 'Add' } });
    assert.deepEqual(pushed.body, { ok: true, delivered: 1, queued: false });
    const acks = await until(async () => {
      const logged = await socketLog('ack');
      return logged.length > 0 && logged;
    }, 'the logged ack');
    assert.deepEqual(acks.at(-1).ack, { name: 'Lumo.Notice', ack: true, action: 'received' });
    socket.close();
  });

  it('queues pushes without a socket; pages, cleans and keeps other accounts out', async () => {
    const token = await login();
    // the sockets of the tests before are gone on the platform's side too
    await until(
      async () => (await socketLog('disconnect')).length === (await socketLog('connection')).length,
      'the earlier sockets to close',
    );
    await post('/__control/offline/page-size', { pageSize: 2 });
    for (const event of ['Add', 'Update', 'Delete']) {
      const pushed = await post('/__control/socket/push', { onlineId: 'online-demo-owner', payload: { name: 'Lumo.Notice', code: 'ToDo', event } });
      assert.equal(pushed.body.queued, true);
    }
    const first = (await gql(LIST, { r: { key: 'online-demo-owner', refreshTime: 0 } }, token)).data.offlineMessageList.data;
    assert.equal(first.count, 2);
    assert.equal(first.hasNextPage, true);
    assert.equal(JSON.parse(first.items[0].data).event, 'Add');
    assert.equal((await gql(CLEAN, { r: { key: 'online-demo-owner', refreshTime: first.refreshTime } }, token)).data.offlineMessageClean.data, true);
    const second = (await gql(LIST, { r: { key: 'online-demo-owner', refreshTime: first.refreshTime } }, token)).data.offlineMessageList.data;
    assert.equal(second.count, 1);
    assert.equal(second.hasNextPage, false);
    await gql(CLEAN, { r: { key: 'online-demo-owner', refreshTime: second.refreshTime } }, token);
    assert.deepEqual(await (await fetch(`${platform.url}/__control/offline?onlineId=online-demo-owner`)).json(), []);
    const agent = await login('912000111');
    const refused = (await gql(LIST, { r: { key: 'online-demo-owner', refreshTime: 0 } }, agent)).data.offlineMessageList;
    assert.equal(refused.success, false);
  });

  it('refuses handshakes while cut and takes them again after restore', async () => {
    await post('/__control/socket/cut', { mode: 'transport' });
    const socket = io(`${platform.url}/lumo`, { path: '/socketio/socket.io', transports: ['websocket'], reconnection: false, forceNew: true });
    await new Promise((resolve) => socket.on('connect_error', resolve));
    socket.close();
    await post('/__control/socket/restore');
    const token = await login();
    (await connectedSocket(token)).close();
  });

  it('restarts with the same store', async () => {
    await post('/__control/socket/push', { onlineId: 'online-demo-agent', payload: 'raw text' });
    const { store } = platform;
    await platform.close();
    platform = await startDevPlatform({ port: 0, store });
    const items = await (await fetch(`${platform.url}/__control/offline?onlineId=online-demo-agent`)).json();
    assert.equal(items.at(-1).data, 'raw text');
  });
});

describe('a send that answers late', () => {
  it('pushes its echo at once and answers only after the delay', async () => {
    const token = await login('912000111');
    const socket = await connectedSocket(token);
    const events = [];
    socket.on('message', (payload, ack) => {
      if (payload.name === 'Lumo.Message') events.push(['echo', payload.content.message.id, Date.now()]);
      ack?.({ name: payload.name, ack: true, action: 'received' });
    });
    await post('/__control/failures', { kind: 'slow', operationName: 'SendMessage', times: 1, delayMs: 300, answerLate: true });
    const { body: answer } = await post(
      '/graphql',
      {
        operationName: 'SendMessage',
        query: 'mutation SendMessage($r: SendMessageRequest!) { sendMessage(request: $r) { success data { id } } }',
        variables: { r: { roomId: 'room-svc-active-02', type: 'Text', content: { text: 'late' } } },
      },
      { authorization: `Bearer ${token}` },
    );
    events.push(['answer', answer.data.sendMessage.data.id, Date.now()]);
    socket.close();
    const id = answer.data.sendMessage.data.id;
    assert.deepEqual(events.map(([kind, sent]) => [kind, sent]), [['echo', id], ['answer', id]]);
    assert.ok(events[1][2] - events[0][2] >= 250, `the answer waits after the echo: ${JSON.stringify(events)}`);
  });
});

describe('unread counts of customer messages', () => {
  const STATS =
    'query($r: TenantUnreadStatisticsRequest!) { tenantUnreadStatistics(request: $r) { success data { serviceUnreadCount lineGroupUnreadCount systemUnreadCount commonUnreadCount tenantUnreadCount } } }';
  const RELATIONS = 'query { tenantRelations { data { id unreadCount } } }';
  const READ = 'mutation($r: ReadMessageRequest!) { readMessage(request: $r) { success data } }';

  it('counts a customer message unread, pushes the badge, and a read lowers the tenant count', async () => {
    await post('/__control/chat/reseed');
    const token = await login('912000111');
    const socket = await connectedSocket(token);
    const pushes = [];
    socket.on('message', (payload) => pushes.push(payload));
    const stats = async () =>
      (await gql(STATS, { r: { serviceNumberId: 'sn-demo-boss' } }, token)).data.tenantUnreadStatistics.data;
    const before = await stats();
    const sent = await post('/__control/chat/incoming', { roomId: 'room-svc-active-05', message: { content: { text: 'hi' } } });
    assert.equal(sent.status, 200);
    const create = await until(() => pushes.find((p) => p.event === 'Create'), 'the Create push');
    assert.equal(create.content.message.roomId, 'room-svc-active-05');
    assert.deepEqual(create.content.unread, {
      tenantId: 'tenant-demo',
      roomUnreadCount: 1,
      serviceUnreadCount: before.serviceUnreadCount + 1,
      lineGroupUnreadCount: before.lineGroupUnreadCount,
      systemUnreadCount: before.systemUnreadCount,
      tenantUnreadCount: before.tenantUnreadCount + 1,
      badgeUnreadCount: before.tenantUnreadCount + 1,
    });
    assert.equal((await stats()).serviceUnreadCount, before.serviceUnreadCount + 1);
    const read = await gql(READ, { r: { roomId: 'room-svc-active-05' } }, token);
    assert.equal(read.data.readMessage.success, true);
    assert.equal((await stats()).serviceUnreadCount, before.serviceUnreadCount);
    assert.equal((await post('/__control/chat/incoming', { roomId: 'nope' })).status, 400);
    socket.close();
  });

  // the seeded rooms: in service 04, 08, 12 and 16 carry their number, LINE groups 05, 10 and
  // 15 two each (group 01, which the service number left, none)
  it("answers the tenant's counts as the sums of its rooms' counts, in the statistics and the relations", async () => {
    await post('/__control/chat/reseed');
    const token = await login('912000111');
    const stats = (await gql(STATS, { r: { serviceNumberId: 'sn-demo-boss' } }, token)).data.tenantUnreadStatistics.data;
    assert.deepEqual(stats, {
      serviceUnreadCount: 4 + 8 + 12 + 16,
      lineGroupUnreadCount: 2 * 3,
      systemUnreadCount: 0,
      commonUnreadCount: 0,
      tenantUnreadCount: 46,
    });
    const relations = (await gql(RELATIONS, {}, token)).data.tenantRelations.data;
    assert.deepEqual(relations, [{ id: 'tenant-demo', unreadCount: 46 }]);
    const read = await gql(READ, { r: { roomId: 'room-group-10' } }, token);
    assert.equal(read.data.readMessage.success, true);
    const after = (await gql(STATS, { r: { serviceNumberId: 'sn-demo-boss' } }, token)).data.tenantUnreadStatistics.data;
    assert.deepEqual([after.lineGroupUnreadCount, after.tenantUnreadCount], [4, 44]);
    assert.deepEqual((await gql(RELATIONS, {}, token)).data.tenantRelations.data, [{ id: 'tenant-demo', unreadCount: 44 }]);
  });

  it('stores and pushes a burst of numbered customer messages in order', async () => {
    await post('/__control/chat/reseed');
    const token = await login('912000111');
    const socket = await connectedSocket(token);
    const pushed = [];
    socket.on('message', (payload) => pushed.push(payload.content.message.content.text));
    const sent = await post('/__control/chat/incoming', { roomId: 'room-svc-active-05', count: 3, message: { content: { text: 'b' } } });
    assert.equal(sent.status, 200);
    const sequences = sent.body.messages.map((m) => m.sequence);
    assert.deepEqual(sequences, [sequences[0], sequences[0] + 1, sequences[0] + 2]);
    await until(() => pushed.length >= 3, 'the three pushes');
    assert.deepEqual(pushed, ['b1', 'b2', 'b3']);
    assert.equal((await post('/__control/chat/incoming', { roomId: 'room-svc-active-05', count: 0 })).status, 400);
    socket.close();
  });
});
