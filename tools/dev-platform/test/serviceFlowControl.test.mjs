import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { platformClient } from './graphqlLogin.mjs';
import { signedInSocket, until } from './socketSupport.mjs';

let platform;
const { login, loginToken } = platformClient(() => platform.url);
const control = async (path, body) => {
  const response = await fetch(`${platform.url}/__control/${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  return { status: response.status, body: await response.json() };
};
const roomOf = async (id) =>
  (await (await fetch(`${platform.url}/__control/chat/rooms`)).json()).find((room) => room.id === id);
const SEND = 'mutation($r: SendMessageRequest!) { sendMessage(request: $r) { success msg code data { id } } }';
const IDENTITIES = 'query($r: IdentityListRequest!) { identityList(request: $r) { success data } }';
const OWNER_MOBILE = '912345678';
const AGENT_MOBILE = '912000111';

/** The pushes an account's socket receives until `close`. */
async function pushesOf(mobile) {
  const socket = await signedInSocket(platform, await loginToken(mobile));
  const pushes = [];
  socket.on('message', (payload, ack) => {
    pushes.push(payload);
    ack?.({ name: payload.name, ack: true, action: 'received' });
  });
  // waits until a push matching `test` has come
  const pushed = (test, what) => until(() => pushes.some(test), what);
  return { pushes, pushed, close: () => socket.close() };
}

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());
beforeEach(async () => {
  await control('chat/reseed');
  await control('crm/reseed');
  await control('service/line-group-send', { allow: true });
  await control('service/hold-cards', { hold: false });
});

describe('ending a session without an agent', () => {
  it('stops an open session as Timeout or CustomerStop and pushes its notice, and refuses a closed one', async () => {
    const { pushes, pushed, close } = await pushesOf(AGENT_MOBILE);
    const cases = [
      ['room-svc-active-01', 'Timeout', 200],
      ['room-svc-robot-01', 'CustomerStop', 200],
      ['room-svc-done-02', 'Timeout', 409],
      ['room-svc-active-02', 'AgentStop', 400],
      ['room-group-02', 'Timeout', 404],
    ];
    for (const [roomId, status, expected] of cases) {
      const { status: answered } = await control('service/end', { roomId, status });
      assert.equal(answered, expected, `${roomId} ${status}`);
    }
    for (const [roomId, status] of cases.slice(0, 2)) {
      await pushed((push) => push.code === 'Session' && push.event === status && push.content.roomId === roomId, `the ${status} notice of ${roomId}`);
    }
    close();
    for (const [roomId, status] of cases.slice(0, 2)) {
      assert.deepEqual(
        { sessionStatus: (await roomOf(roomId)).sessionStatus, status: (await roomOf(roomId)).status, agentId: (await roomOf(roomId)).agentId },
        { sessionStatus: status, status: 'completed', agentId: null },
      );
      assert.ok(
        pushes.some((push) => push.code === 'Session' && push.event === status && push.content.roomId === roomId),
        `the ${status} notice of ${roomId}`,
      );
    }
    assert.equal((await roomOf('room-svc-active-02')).sessionStatus, 'AgentActive');
  });
});

describe('sends the client shows read-only', () => {
  it('refuses a LINE group while group sending is off and after the group is dismissed', async () => {
    const gql = await login(AGENT_MOBILE);
    const send = async (roomId) => (await gql(SEND, { r: { roomId, type: 'Text', content: { text: '大家好' } } })).data.sendMessage;
    assert.equal((await send('room-group-02')).success, true);
    await control('service/line-group-send', { allow: false });
    const off = await send('room-group-02');
    assert.deepEqual([off.success, off.code, off.msg], [false, 'ROOM_READ_ONLY', '未開啟 LINE 群組發送，無法發送訊息']);
    await control('service/line-group-send', { allow: true });
    assert.equal((await send('room-group-02')).success, true);

    const { pushed, close } = await pushesOf(OWNER_MOBILE);
    assert.equal((await control('service/dismiss', { roomId: 'room-group-03' })).status, 200);
    assert.equal((await control('service/dismiss', { roomId: 'room-svc-active-01' })).status, 404);
    await pushed((push) => push.code === 'Room' && push.event === 'Dismiss' && push.content.roomId === 'room-group-03', 'the Dismiss notice');
    close();
    assert.equal((await roomOf('room-group-03')).status, 'Delete');
    const left = await send('room-group-03');
    assert.deepEqual([left.success, left.msg], [false, '已退出該 LINE 群組，無法發送訊息']);
    // the seed's group that was left already
    assert.equal((await send('room-group-01')).success, false);
  });

  it('refuses an ended Facebook service whose channel is gone, and takes it again once switched', async () => {
    const gql = await login(AGENT_MOBILE);
    const send = async () =>
      (await gql(SEND, { r: { roomId: 'room-svc-done-01', type: 'Text', content: { text: '回覆' } } })).data.sendMessage;
    await control('service/room', {
      roomId: 'room-svc-done-01',
      appointChannel: 'facebook',
      channels: [
        { channel: 'facebook', isAvailable: false },
        { channel: 'line', isAvailable: true },
      ],
    });
    const refused = await send();
    assert.deepEqual([refused.success, refused.msg], [false, '已超過 Facebook 回覆時效，無法在此渠道回覆']);
    await control('service/room', { roomId: 'room-svc-done-01', appointChannel: 'line' });
    assert.equal((await send()).success, true);
    // an open Facebook session is written to as usual
    await control('service/room', { roomId: 'room-svc-active-01', appointChannel: 'facebook', channels: [{ channel: 'facebook', isAvailable: false }] });
    assert.equal(
      (await gql(SEND, { r: { roomId: 'room-svc-active-01', type: 'Text', content: { text: '在線' } } })).data.sendMessage.success,
      true,
    );
  });
});

describe('holding handover cards', () => {
  it('stores a held card at once and pushes it only on release', async () => {
    const { pushes, pushed, close } = await pushesOf(OWNER_MOBILE);
    await control('service/hold-cards', { hold: true });
    const act = await control('service/act', {
      accountId: 'acc-demo-agent',
      operation: 'TransferStart',
      request: { roomId: 'room-svc-active-01', reason: 'must_leave' },
    });
    assert.equal(act.body.ok, true);
    // the act's own notice has come: a card pushed with it would have come along
    await pushed((push) => push.code === 'Session' && push.event === 'TransferStart', 'the TransferStart notice');
    const cardPushes = () =>
      pushes.filter((push) => push.event === 'Create' && push.content.message.content?.type === 'Process');
    assert.equal((await roomOf('room-demo-members')).lastMessage.content.type, 'Process');
    assert.equal(cardPushes().length, 0);
    const { held } = (await control('service/hold-cards', { hold: true })).body;
    assert.deepEqual(held.map((message) => [message.roomId, message.content.type]), [['room-demo-members', 'Process']]);
    assert.ok(pushes.some((push) => push.code === 'Session' && push.event === 'TransferStart'));
    assert.deepEqual((await control('service/hold-cards', { hold: false })).body, { released: 1 });
    await until(() => cardPushes().length > 0, 'the released card');
    close();
    assert.equal(cardPushes().length, 1);
  });
});

describe('the other channels’ customers, on demand', () => {
  it('adds a distributed room per channel, the visitor, a label on 100 customers and the Boss identity', async () => {
    const gql = await login(AGENT_MOBILE);
    const identities = async () =>
      (await gql(IDENTITIES, { r: { serviceNumberId: 'sn-demo-boss' } })).data.identityList.data.map((entry) => entry.type);
    const before = (await (await fetch(`${platform.url}/__control/chat/rooms`)).json()).length;
    assert.deepEqual(await identities(), ['Assistant']);

    const { body } = await control('service/seed-customers');
    assert.equal(body.bindings, 100);
    assert.deepEqual(body.rooms, ['room-svc-facebook', 'room-svc-instagram', 'room-svc-webchat', 'room-svc-tivra', 'room-svc-visitor']);
    const rooms = await (await fetch(`${platform.url}/__control/chat/rooms`)).json();
    assert.equal(rooms.length, before + 5);
    const kinds = rooms
      .filter((room) => body.rooms.includes(room.id))
      .map((room) => [room.contactInfo.contactType, room.sessionStatus]);
    assert.deepEqual(kinds, [
      ['Facebook', 'DistributeActive'],
      ['Instagram', 'DistributeActive'],
      ['Webchat', 'DistributeActive'],
      ['Tivra', 'DistributeActive'],
      ['Anonymous', 'DistributeActive'],
    ]);
    assert.deepEqual(await identities(), ['Boss', 'Assistant']);
    // seeding twice adds nothing more
    assert.deepEqual((await control('service/seed-customers')).body.rooms, []);
    // the default seed leaves them out again
    await control('chat/reseed');
    assert.equal((await (await fetch(`${platform.url}/__control/chat/rooms`)).json()).length, before);
    assert.deepEqual(await identities(), ['Assistant']);
  });
});
