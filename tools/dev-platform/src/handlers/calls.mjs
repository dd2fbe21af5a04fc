// The call operations: create, join, switch device, end, reject, record and invite, over the
// stateful calls of callsData.mjs. Joins answer the simulated media room "sim://<callSessionId>".
import { Refusal } from '../refusal.mjs';
import {
  callById,
  callPushes,
  callsOf,
  createCall,
  endCall,
  isRunning,
  joinToken,
  participantIdentity,
  setMember,
} from '../callsData.mjs';

const HOUR_MS = 3_600_000;

function requireRoom(store, session, roomId) {
  const room = store.chat.roomById(roomId);
  if (!room || room.tenantId !== session.tenantId) throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND' });
  return room;
}

function requireCall(store, session, callSessionId) {
  const call = callById(store, callSessionId);
  if (!call || call.tenantId !== session.tenantId) throw new Refusal('通話不存在', { code: 'CALL_NOT_FOUND' });
  return call;
}

function requireRunning(store, session, callSessionId) {
  const call = requireCall(store, session, callSessionId);
  if (!isRunning(call)) throw new Refusal('通話已結束', { code: 'CALL_ENDED' });
  return call;
}

function requireCalls(store, tenantId) {
  const config = store.tenantById(tenantId)?.callConfig;
  if (config?.enableCall !== true || config?.available !== true) {
    throw new Refusal('此團隊未開通通話', { code: 'CALL_DISABLED' });
  }
  return config;
}

/** The member the session speaks for in its tenant. */
function memberOf(store, session) {
  const account = store.accountById(session.accountId);
  const employee = store.employeeOf(account, session.tenantId);
  return { memberId: employee.id, name: employee.name, accountId: account.accountId };
}

function join(store, realtime, session, call) {
  const me = memberOf(store, session);
  const member = setMember(call, { memberId: me.memberId, event: 'Join', osType: 'pc' });
  callPushes(store, realtime).member(call, member, 'Join');
  return { me, member };
}

const sessionRecord = (call) => ({
  callSessionId: call.callSessionId,
  roomId: call.roomId,
  status: call.status,
  version: call.version,
  endedTime: call.endedTime,
  endReason: call.endReason,
  providerCode: call.providerCode,
  inviteLink: call.inviteLink,
});

export const callHandlers = {
  CreateCall({ request }, { store, realtime, session }) {
    requireCalls(store, session.tenantId);
    const room = requireRoom(store, session, request?.roomId);
    const running = callsOf(store).calls.find((call) => call.roomId === room.id && isRunning(call));
    if (running) return sessionRecord(running);
    const call = createCall(store, { room, caller: memberOf(store, session) });
    callPushes(store, realtime).created(call, room);
    return sessionRecord(call);
  },

  JoinCall({ request }, { store, realtime, session }) {
    const call = requireRunning(store, session, request?.callSessionId);
    const { me } = join(store, realtime, session, call);
    return {
      callSessionId: call.callSessionId,
      livekitUrl: `sim://${call.callSessionId}`,
      token: joinToken(call, me.memberId, me.name),
      expiresAt: Date.now() + HOUR_MS,
    };
  },

  SwitchCallDevice({ request }, { store, realtime, session }) {
    const call = requireRunning(store, session, request?.callSessionId);
    const me = memberOf(store, session);
    const before = call.members.find((member) => member.memberId === me.memberId);
    const sourceOsType = before?.osType ?? null;
    join(store, realtime, session, call);
    callPushes(store, realtime).deviceSwitch(call, { memberId: me.memberId, sourceOsType, targetOsType: 'pc' });
    const tenant = store.tenantById(session.tenantId);
    return {
      callSessionId: call.callSessionId,
      livekitUrl: `sim://${call.callSessionId}`,
      token: joinToken(call, me.memberId, me.name),
      expireTime: Date.now() + HOUR_MS,
      serviceNumberName: tenant?.bossServiceNumber?.name ?? null,
    };
  },

  EndCall({ request }, { store, realtime, session }) {
    const call = requireCall(store, session, request?.callSessionId);
    if (isRunning(call)) {
      endCall(call, { event: 'End', reason: request?.reason ?? null });
      callPushes(store, realtime).ended(call, 'End');
    }
    return sessionRecord(call);
  },

  RejectCall({ request }, { store, realtime, session }) {
    const call = requireRunning(store, session, request?.callSessionId);
    const me = memberOf(store, session);
    const member = setMember(call, { memberId: me.memberId, event: 'Reject', osType: 'pc' });
    callPushes(store, realtime).member(call, member, 'Reject', participantIdentity(call, me.memberId));
    return true;
  },

  StartCallRecording({ request }, { store, realtime, session }) {
    const call = requireRunning(store, session, request?.callSessionId);
    if (store.tenantById(session.tenantId)?.callConfig?.enableRecording !== true) {
      throw new Refusal('此團隊未開通通話錄音', { code: 'RECORDING_DISABLED' });
    }
    if (call.recording) throw new Refusal('通話已在錄音中', { code: 'RECORDING_ACTIVE' });
    call.recording = true;
    call.enableRecording = true;
    call.version += 1;
    callPushes(store, realtime).recording(call, 'Start');
    return true;
  },

  StopCallRecording({ request }, { store, realtime, session }) {
    const call = requireRunning(store, session, request?.callSessionId);
    if (!call.recording) throw new Refusal('通話未在錄音', { code: 'RECORDING_STOPPED' });
    call.recording = false;
    call.enableRecording = false;
    call.version += 1;
    callPushes(store, realtime).recording(call, 'Stop');
    return true;
  },

  SendCallInvitation({ request }, { store, session }) {
    requireCalls(store, session.tenantId);
    const room = requireRoom(store, session, request?.roomId);
    if (String(room.type).toLowerCase() !== 'services') {
      throw new Refusal('只能邀請客戶通話', { code: 'NOT_CUSTOMER_ROOM' });
    }
    const calls = callsOf(store);
    calls.serial += 1;
    const invitationId = `invite-${calls.serial}`;
    const invitation = {
      invitationId,
      roomId: room.id,
      senderId: memberOf(store, session).memberId,
      inviteLink: `https://call.lumo.test/i/${invitationId}`,
      expiresAt: Date.now() + 7 * 24 * HOUR_MS,
    };
    calls.invitations.push(invitation);
    return true;
  },
};
