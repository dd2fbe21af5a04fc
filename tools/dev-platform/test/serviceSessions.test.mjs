import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';

let platform;

const post = async (path, body) => {
  const response = await fetch(`${platform.url}/__control/${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
};
const OWNER = 'acc-demo-owner';
const AGENT = 'acc-demo-agent';
const act = async (accountId, operation, request) =>
  (await post('service/act', { accountId, operation, request })).body;
const roomOf = async (id) =>
  (await (await fetch(`${platform.url}/__control/chat/rooms`)).json()).find((room) => room.id === id);

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());
beforeEach(() => post('chat/reseed', {}));

describe('customers and their sessions', () => {
  it('starts a distributed or robot session only when none is open', async () => {
    const cases = [
      ['room-svc-done-01', 'distribute', true, 'DistributeActive'],
      ['room-svc-done-02', 'robot', true, 'RobotActive'],
      ['room-svc-active-01', 'robot', false, 'AgentActive'],
    ];
    for (const [roomId, route, started, sessionStatus] of cases) {
      const { body } = await post('customer/message', { customerId: `contact-${roomId}`, text: '你好', route });
      assert.equal(body.started, started, roomId);
      assert.equal(body.sessionStatus, sessionStatus, roomId);
      assert.equal((await roomOf(roomId)).lastMessage.content.text, '你好');
    }
    // the first claim of the new session wins
    assert.equal((await act(AGENT, 'AgentStart', { roomId: 'room-svc-done-01' })).ok, true);
    assert.equal((await act(OWNER, 'AgentStart', { roomId: 'room-svc-done-01' })).ok, false);
    assert.equal((await post('customer/message', { customerId: 'nobody', text: 'x' })).status, 404);
  });

  it('puts a handover card into the team room that anyone but the sponsor accepts', async () => {
    assert.equal((await act(AGENT, 'TransferStart', { roomId: 'room-svc-active-01', reason: 'must_leave' })).ok, true);
    const team = await roomOf('room-demo-members');
    assert.equal(team.lastMessage.content.type, 'Process');
    const card = JSON.parse(team.lastMessage.content.text);
    assert.equal(card.sponsorId, 'emp-demo-agent');
    const postbackData = card.actions[0].postbackData;
    assert.equal((await act(AGENT, 'ExecuteProcessAction', { postbackData })).ok, false);
    const accepted = await act(OWNER, 'ExecuteProcessAction', { postbackData });
    assert.equal(accepted.data.acceptorId, 'emp-demo-owner');
    assert.equal((await roomOf('room-svc-active-01')).agentId, 'emp-demo-owner');
  });
});
