// Calls on the dev platform: a call's life over the mutations (members, recording, the room's
// call), the join answer, the pushes of other members' calls, and the gateway without calls.
import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { DEMO_OTP } from '../src/store.mjs';
import { signedInSocket, until as waitUntil } from './socketSupport.mjs';

let platform;
const TEAM_ROOM = 'room-demo-members';
const CUSTOMER_ROOM = 'room-svc-active-01';

const post = (path, body, headers = {}) =>
  fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  }).then((r) => r.json());

const control = (path, body) => post(`/__control/calls${path}`, body ?? {});

async function login(mobile) {
  const otp = await post('/graphql', {
    query: 'mutation($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
    variables: { r: { countryCode: '+886', mobile } },
  });
  const result = await post('/graphql', {
    query: 'mutation($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }',
    variables: { r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP } },
  });
  return result.data.loginWithOtp.data.tokenId;
}

const ENVELOPE = 'success status msg code timeCost';
const DOCS = {
  CreateCall: `mutation CreateCall($request: CallCreateRequest!) { createCall(request: $request) { success data { callSessionId roomId status version endedTime endReason providerCode inviteLink } ${ENVELOPE} } }`,
  JoinCall: `mutation JoinCall($request: CallJoinRequest!) { joinCall(request: $request) { success data { callSessionId livekitUrl token expiresAt } ${ENVELOPE} } }`,
  SwitchCallDevice: `mutation SwitchCallDevice($request: CallDeviceSwitchRequest!) { switchCallDevice(request: $request) { success data { callSessionId livekitUrl token expireTime serviceNumberName } ${ENVELOPE} } }`,
  EndCall: `mutation EndCall($request: CallEndRequest!) { endCall(request: $request) { success data { callSessionId status endedTime endReason } ${ENVELOPE} } }`,
  RejectCall: `mutation RejectCall($request: CallRejectRequest!) { rejectCall(request: $request) { ${ENVELOPE} } }`,
  StartCallRecording: `mutation StartCallRecording($request: CallRecordingStartRequest!) { startCallRecording(request: $request) { ${ENVELOPE} } }`,
  StopCallRecording: `mutation StopCallRecording($request: CallRecordingStopRequest!) { stopCallRecording(request: $request) { ${ENVELOPE} } }`,
  SendCallInvitation: `mutation SendCallInvitation($request: CallInvitationSendRequest!) { sendCallInvitation(request: $request) { ${ENVELOPE} } }`,
  RoomItem: `query RoomItem($request: RoomItemRequest!) { roomItem(request: $request) { success data { id members { memberId userInfo { name avatarId } } call { callSessionId roomId status version callerId members { memberId status osType leftTime } } } } }`,
  GetAvatarBase64: `query GetAvatarBase64($request: GetAvatarBase64Request!) { getAvatarBase64(request: $request) { success data ${ENVELOPE} } }`,
};

async function run(token, name, request) {
  const answer = await post('/graphql', { operationName: name, query: DOCS[name], variables: { request } }, { authorization: `Bearer ${token}` });
  if (answer.errors) return answer;
  return Object.values(answer.data)[0];
}

async function listen(token) {
  const socket = await signedInSocket(platform, token, { deviceId: 'calls' });
  const received = [];
  socket.on('message', (payload, ack) => {
    received.push(payload);
    ack?.({ name: payload.name, ack: true, action: 'received' });
  });
  const until = (test) => waitUntil(() => received.find(test), 'the push');
  return { socket, received, until };
}

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());
beforeEach(async () => {
  await control('/reset');
  await control('/schema', { enabled: true });
  await control('/config', { enableCall: true, available: true, enableRecording: false });
});

describe('calls', () => {
  it('runs a call: create, join with the sim room and token, members on the room, recording, end', async () => {
    const owner = await login('912345678');
    const created = await run(owner, 'CreateCall', { roomId: TEAM_ROOM });
    assert.equal(created.success, true);
    const id = created.data.callSessionId;
    assert.match(id, /^call-[^_]+$/);
    assert.equal(created.data.status, 'Active');
    // a second create in the same room answers the running call
    assert.equal((await run(owner, 'CreateCall', { roomId: TEAM_ROOM })).data.callSessionId, id);

    const joined = await run(owner, 'JoinCall', { callSessionId: id });
    assert.equal(joined.data.livekitUrl, `sim://${id}`);
    assert.ok(joined.data.token.startsWith(`tenant_tenant-demo_participant_${id}_emp-demo-owner-pc|`));
    assert.ok(joined.data.expiresAt > Date.now());

    let room = (await run(owner, 'RoomItem', { roomId: TEAM_ROOM })).data;
    assert.equal(room.call.callSessionId, id);
    assert.deepEqual(room.call.members.map((m) => [m.memberId, m.status, m.osType]), [['emp-demo-owner', 'Joined', 'pc']]);

    // recording needs the tenant's switch
    assert.equal((await run(owner, 'StartCallRecording', { callSessionId: id })).success, false);
    await control('/config', { enableRecording: true });
    assert.equal((await run(owner, 'StartCallRecording', { callSessionId: id })).success, true);
    assert.equal((await run(owner, 'StartCallRecording', { callSessionId: id })).success, false);
    assert.equal((await run(owner, 'StopCallRecording', { callSessionId: id })).success, true);

    const ended = await run(owner, 'EndCall', { callSessionId: id, reason: 'hangup' });
    assert.equal(ended.data.status, 'Ended');
    assert.equal(ended.data.endReason, 'hangup');
    room = (await run(owner, 'RoomItem', { roomId: TEAM_ROOM })).data;
    assert.equal(room.call, null);
    const join = await run(owner, 'JoinCall', { callSessionId: id });
    assert.deepEqual([join.success, join.msg], [false, '通話已結束']);
  });

  it('refuses calls while the tenant has them off or unavailable, and invitations outside customer rooms', async () => {
    const owner = await login('912345678');
    for (const config of [{ enableCall: false }, { enableCall: true, available: false }]) {
      await control('/config', config);
      const answer = await run(owner, 'CreateCall', { roomId: TEAM_ROOM });
      assert.deepEqual([answer.success, answer.msg], [false, '此團隊未開通通話']);
    }
    await control('/config', { enableCall: true, available: true });
    assert.equal((await run(owner, 'SendCallInvitation', { roomId: TEAM_ROOM })).success, false);
    assert.equal((await run(owner, 'SendCallInvitation', { roomId: CUSTOMER_ROOM })).success, true);
    const state = await fetch(`${platform.url}/__control/calls`).then((r) => r.json());
    assert.equal(state.invitations.at(-1).roomId, CUSTOMER_ROOM);
  });

  it("pushes another member's call in both forms, then members, device switches and the end", async () => {
    const agent = await login('912000111');
    const { socket, until } = await listen(agent);
    try {
      const started = await control('/start', { roomId: TEAM_ROOM, accountId: 'acc-demo-owner', form: 'notice' });
      const id = started.call.callSessionId;
      const create = await until((p) => p.code === 'Call' && p.event === 'Create');
      assert.equal(create.content.callSessionId, id);
      assert.equal(create.content.roomId, TEAM_ROOM);
      assert.equal(create.content.creatorId, 'emp-demo-owner');
      assert.equal(create.content.roomType, 'SERVICE_MEMBER');

      await control('/member', { callSessionId: id, memberId: 'emp-x', event: 'Join', osType: 'ios' });
      const member = await until((p) => p.code === 'CallMember' && p.event === 'Join' && p.content.memberId === 'emp-x');
      assert.equal(member.content.participantIdentity, `tenant_tenant-demo_participant_${id}_emp-x-ios`);

      await control('/device-switch', { callSessionId: id, memberId: 'emp-x', sourceOsType: 'ios', targetOsType: 'mac' });
      const switched = await until((p) => p.event === 'DeviceSwitch');
      assert.deepEqual([switched.content.sourceOsType, switched.content.targetOsType], ['ios', 'mac']);

      await control('/recording', { callSessionId: id, event: 'Start' });
      await until((p) => p.code === 'CallRecording' && p.event === 'Start');

      await control('/end', { callSessionId: id, event: 'Timeout' });
      const end = await until((p) => p.code === 'Call' && p.event === 'Timeout');
      assert.equal(end.content.status, 'Timeout');

      const second = await control('/start', { roomId: TEAM_ROOM, accountId: 'acc-demo-owner', form: 'message' });
      const message = await until((p) => p.name === 'Lumo.Message' && p.content.message?.content?.event === 'CallCreate');
      assert.equal(message.content.message.content.content.callSessionId, second.call.callSessionId);
      assert.equal(message.content.message.roomId, TEAM_ROOM);
    } finally {
      socket.close();
    }
  });

  it("gives a room member an avatar picture that the avatar service answers", async () => {
    const agent = await login('912000111');
    assert.equal((await run(agent, 'GetAvatarBase64', { avatarId: 'avatar-emp-demo-owner', size: 'm' })).success, false);
    const set = await control('/avatar', { roomId: TEAM_ROOM, memberId: 'emp-demo-owner' });
    assert.equal(set.avatarId, 'avatar-emp-demo-owner');
    const room = await run(agent, 'RoomItem', { roomId: TEAM_ROOM });
    const owner = room.data.members.find((member) => member.memberId === 'emp-demo-owner');
    assert.deepEqual(owner.userInfo, { name: '示範擁有者', avatarId: 'avatar-emp-demo-owner' });
    const image = await run(agent, 'GetAvatarBase64', { avatarId: 'avatar-emp-demo-owner', size: 'm' });
    assert.match(image.data, /^data:image\/png;base64,/);
    assert.equal((await control('/avatar', { roomId: TEAM_ROOM, memberId: 'nobody' })).message, `no member nobody in room ${TEAM_ROOM}`);
  });

  it('switches the schema off: every call operation fails validation, other operations still run', async () => {
    const owner = await login('912345678');
    await control('/schema', { enabled: false });
    const created = await run(owner, 'CreateCall', { roomId: TEAM_ROOM });
    assert.match(created.errors[0].message, /Unknown type "CallCreateRequest"/);
    const joined = await run(owner, 'JoinCall', { callSessionId: 'x' });
    assert.match(joined.errors.map((e) => e.message).join('\n'), /Cannot query field "joinCall"/);
    assert.equal((await run(owner, 'RoomItem', { roomId: TEAM_ROOM })).success, true);
  });
});
