// Control paths of calls: the tenant's call configuration, the no-call-schema switch, and the
// calls of other members with their pushes (a start in its message or notice form, members
// joining and leaving, the end, cancel and timeout, recording and device switches).
import { setAvatarImage } from './avatarImages.mjs';
import { roomMembersOf } from './handlers/chat.mjs';
import {
  callById,
  callPushes,
  callsOf,
  createCall,
  endCall,
  isRunning,
  participantIdentity,
  resetCalls,
  setMember,
} from './callsData.mjs';

const CONFIG_FIELDS = ['enableCall', 'enableRecording', 'available', 'syncStatus', 'providerCode', 'failureCode'];
const MEMBER_EVENTS = new Set(['Join', 'Leave', 'Reject', 'Cancel']);
const END_EVENTS = new Set(['End', 'Cancel', 'Timeout']);

/** The member an account is in the call's tenant, or a bare member id. */
function memberFrom(store, input, tenantId) {
  const account = store.accountById(input.accountId ?? (input.memberId ? null : 'acc-demo-owner'));
  if (account) {
    const employee = store.employeeOf(account, tenantId);
    return { memberId: employee.id, name: employee.name, accountId: account.accountId };
  }
  const memberId = String(input.memberId ?? '');
  return memberId ? { memberId, name: String(input.name ?? memberId), accountId: null } : null;
}

export function handleCallsControl(path, method, input, { store, realtime }) {
  if (!path.startsWith('/__control/calls')) return null;
  const ok = (body) => ({ status: 200, body: { ok: true, ...body } });
  const bad = (message) => ({ status: 400, body: { message } });
  const calls = callsOf(store);
  const pushes = callPushes(store, realtime);
  const runningCall = () => {
    const call = callById(store, input.callSessionId);
    return call && isRunning(call) ? call : null;
  };

  if (path === '/__control/calls' && method === 'GET') {
    return { status: 200, body: { calls: calls.calls, invitations: calls.invitations, schemaEnabled: calls.schemaEnabled } };
  }
  if (path === '/__control/calls/reset' && method === 'POST') {
    resetCalls(store);
    return ok({});
  }
  if (path === '/__control/calls/config' && method === 'POST') {
    // { tenantId?, enableCall?, enableRecording?, available?, syncStatus?, providerCode?, failureCode? }
    const tenant = store.tenantById(input.tenantId ?? store.tenant.id);
    if (!tenant) return bad(`no such tenant: ${input.tenantId}`);
    const config = { ...tenant.callConfig };
    for (const field of CONFIG_FIELDS) if (input[field] !== undefined) config[field] = input[field];
    tenant.callConfig = config;
    return ok({ callConfig: config });
  }
  if (path === '/__control/calls/schema' && method === 'POST') {
    // { enabled: false } answers the call operations as a gateway without them would
    calls.schemaEnabled = input.enabled !== false;
    return ok({ schemaEnabled: calls.schemaEnabled });
  }
  if (path === '/__control/calls/start' && method === 'POST') {
    // another member starts a call: { roomId, accountId?|memberId?, form: "message"|"notice", calleeId?, join?, members?, invitationId? }
    const room = store.chat.roomById(input.roomId);
    if (!room) return bad(`no such room: ${input.roomId}`);
    const caller = memberFrom(store, input, room.tenantId);
    if (!caller) return bad('start needs an accountId or a memberId');
    const call = createCall(store, { room, caller, calleeId: input.calleeId ?? null });
    // a call the customer joins through an invitation link
    if (input.invitationId) call.invitationId = String(input.invitationId);
    if (input.join !== false) setMember(call, { memberId: caller.memberId, event: 'Join', osType: input.osType ?? 'pc' });
    // members already in the call when the offer goes out
    for (const memberId of input.members ?? []) setMember(call, { memberId: String(memberId), event: 'Join' });
    if (input.form === 'message') pushes.eventMessage(room, 'CallCreate', call, caller);
    else pushes.created(call, room);
    return ok({ call });
  }
  if (path === '/__control/calls/member' && method === 'POST') {
    // { callSessionId, accountId?|memberId?, event: Join|Leave|Reject|Cancel, osType?, participantIdentity? }
    const call = runningCall();
    if (!call) return bad('member needs a running callSessionId');
    if (!MEMBER_EVENTS.has(input.event)) return bad(`unknown member event: ${input.event}`);
    const who = memberFrom(store, input, call.tenantId);
    if (!who) return bad('member needs an accountId or a memberId');
    const member = setMember(call, { memberId: who.memberId, event: input.event, osType: input.osType ?? 'pc' });
    const identity = input.participantIdentity ?? participantIdentity(call, who.memberId, member.osType);
    return ok({ member, notice: pushes.member(call, member, input.event, identity) });
  }
  if (path === '/__control/calls/end' && method === 'POST') {
    // { callSessionId, event: End|Cancel|Timeout, form?: "message", reason? }
    const call = runningCall();
    if (!call) return bad('end needs a running callSessionId');
    const event = input.event ?? 'End';
    if (!END_EVENTS.has(event)) return bad(`unknown end event: ${event}`);
    endCall(call, { event, reason: input.reason ?? null });
    const notice = pushes.ended(call, event);
    if (input.form === 'message') {
      const room = store.chat.roomById(call.roomId);
      const sender = { memberId: call.callerId, name: call.callerName, accountId: null };
      if (room) pushes.eventMessage(room, `Call${event}`, call, sender);
    }
    return ok({ call, notice });
  }
  if (path === '/__control/calls/recording' && method === 'POST') {
    // { callSessionId, event: Start|Stop }
    const call = runningCall();
    if (!call) return bad('recording needs a running callSessionId');
    if (input.event !== 'Start' && input.event !== 'Stop') return bad(`unknown recording event: ${input.event}`);
    call.recording = input.event === 'Start';
    call.enableRecording = call.recording;
    call.version += 1;
    return ok({ notice: pushes.recording(call, input.event) });
  }
  if (path === '/__control/calls/device-switch' && method === 'POST') {
    // the same member moved the call to another device: { callSessionId, accountId?|memberId?, sourceOsType, targetOsType, code? }
    const call = runningCall();
    if (!call) return bad('device-switch needs a running callSessionId');
    const who = memberFrom(store, input, call.tenantId);
    if (!who) return bad('device-switch needs an accountId or a memberId');
    const targetOsType = String(input.targetOsType ?? '');
    if (!targetOsType) return bad('device-switch needs a targetOsType');
    setMember(call, { memberId: who.memberId, event: 'Join', osType: targetOsType });
    const notice = pushes.deviceSwitch(call, {
      memberId: who.memberId,
      sourceOsType: input.sourceOsType ?? null,
      targetOsType,
    });
    return ok({ notice });
  }
  if (path === '/__control/calls/avatar' && method === 'POST') {
    // a room member gets an avatar picture: { roomId, memberId, avatarId? }
    const room = store.chat.roomById(input.roomId);
    const members = room ? roomMembersOf(store, room) : [];
    if (!members.some((item) => item.memberId === input.memberId)) {
      return bad(`no member ${input.memberId} in room ${input.roomId}`);
    }
    const avatarId = String(input.avatarId ?? `avatar-${input.memberId}`);
    // the seed's member records are shared: the room gets a changed copy
    room.members = members.map((item) =>
      item.memberId === input.memberId ? { ...item, userInfo: { ...item.userInfo, avatarId } } : item,
    );
    setAvatarImage(store, avatarId);
    return ok({ avatarId });
  }
  return { status: 404, body: { message: `no such control path: ${path}` } };
}
