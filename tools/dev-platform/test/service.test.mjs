import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';

let platform;

const control = async (path, body) => {
  const response = await fetch(`${platform.url}/__control/${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return response.json();
};
const OWNER = 'acc-demo-owner';
const AGENT = 'acc-demo-agent';
const act = (accountId, operation, request) => control('service/act', { accountId, operation, request });
const roomOf = async (id) =>
  (await (await fetch(`${platform.url}/__control/chat/rooms`)).json()).find((room) => room.id === id);

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());
beforeEach(() => control('chat/reseed', {}));

describe('the service session machine', () => {
  it('lets the first claim win and refuses the second', async () => {
    assert.equal((await act(OWNER, 'AgentStart', { roomId: 'room-svc-active-03' })).ok, true);
    assert.deepEqual(await act(AGENT, 'AgentStart', { roomId: 'room-svc-active-03' }), {
      ok: false,
      msg: '該服務已由其他人員接手',
    });
    assert.equal((await roomOf('room-svc-active-03')).agentId, 'emp-demo-owner');
  });

  it('refuses every step from the wrong state or person', async () => {
    const refused = [
      [AGENT, 'TransferRobotMake', { roomId: 'room-svc-active-01' }],
      [AGENT, 'TransferMake', { roomId: 'room-svc-active-01' }],
      [OWNER, 'TransferStart', { roomId: 'room-svc-active-01', reason: 'must_leave' }],
      [AGENT, 'TransferStart', { roomId: 'room-svc-active-01', reason: ' ' }],
      [AGENT, 'TransferCancel', { roomId: 'room-svc-active-01' }],
      [OWNER, 'TransferComplete', { roomId: 'room-svc-active-01' }],
      [AGENT, 'AgentStop', { roomId: 'room-svc-active-02' }],
      [AGENT, 'SwitchAppointChannel', { roomId: 'room-svc-active-01', channel: 'line' }],
    ];
    for (const [account, operation, request] of refused) {
      const answer = await act(account, operation, request);
      assert.equal(answer.ok, false, `${operation} by ${account} should be refused`);
    }
  });

  it('runs a handover from start to the acceptor and lists it while it waits', async () => {
    const roomId = 'room-svc-active-01';
    assert.equal((await act(AGENT, 'TransferStart', { roomId, reason: 'must_leave' })).ok, true);
    const listed = await act(OWNER, 'TransferList', { serviceNumberId: 'sn-demo-boss' });
    assert.deepEqual(
      listed.data.map((entry) => [entry.roomId, entry.sponsorId, entry.reason]),
      [[roomId, 'emp-demo-agent', 'must_leave']],
    );
    assert.equal((await act(AGENT, 'TransferComplete', { roomId })).ok, false);
    assert.equal((await act(OWNER, 'TransferComplete', { roomId })).ok, true);
    const room = await roomOf(roomId);
    assert.equal(room.agentId, 'emp-demo-owner');
    assert.equal(room.isTransfer, false);
    assert.equal(room.sponsorId, null);
  });

  it('ends with the stop request kept and answers the check', async () => {
    const roomId = 'room-svc-active-01';
    const stop = { roomId, contactId: 'c', todo: { title: '回訪' } };
    assert.equal((await act(AGENT, 'AgentStop', stop)).ok, true);
    const room = await roomOf(roomId);
    assert.deepEqual(room.stops, [stop]);
    const check = await act(AGENT, 'ServiceRoomCheck', { roomId });
    assert.equal(check.data.lastSession.status, 'AgentStop');
    assert.equal(check.data.lastSession.agentId, null);
  });
});
