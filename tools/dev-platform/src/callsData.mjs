// Calls of the dev platform: stateful call sessions per room (members, recording, invitations),
// the pushes they cause, and the switch that serves a schema without the call operations (as a
// gateway deployed before calls existed).
import { buildASTSchema, Kind, parse } from 'graphql';
import { schemaText } from './schema.mjs';
import { chatPushes } from './chatPushes.mjs';

const RUNNING = 'Active';
const ENDED_STATUS = { End: 'Ended', Cancel: 'Canceled', Timeout: 'Timeout' };
const MEMBER_STATUS = { Join: 'Joined', Leave: 'Left', Reject: 'Rejected', Cancel: 'Canceled' };
const CALL_INPUTS = /^Call[A-Za-z]*Request$/;
const CALL_MUTATIONS = new Set([
  'createCall',
  'joinCall',
  'switchCallDevice',
  'endCall',
  'rejectCall',
  'startCallRecording',
  'stopCallRecording',
  'sendCallInvitation',
]);

let schemaWithoutCalls = null;
function withoutCallSchema() {
  if (schemaWithoutCalls) return schemaWithoutCalls;
  const document = parse(schemaText);
  const definitions = document.definitions
    .filter((definition) => !(definition.kind === Kind.INPUT_OBJECT_TYPE_DEFINITION && CALL_INPUTS.test(definition.name.value)))
    .map((definition) =>
      definition.kind === Kind.OBJECT_TYPE_DEFINITION && definition.name.value === 'Mutation'
        ? { ...definition, fields: definition.fields.filter((field) => !CALL_MUTATIONS.has(field.name.value)) }
        : definition,
    );
  schemaWithoutCalls = buildASTSchema({ ...document, definitions });
  return schemaWithoutCalls;
}

const byStore = new WeakMap();

/** The calls of one store, created on first use. */
export function callsOf(store) {
  if (!byStore.has(store)) byStore.set(store, createCalls());
  return byStore.get(store);
}

function createCalls() {
  return { calls: [], invitations: [], serial: 0, schemaEnabled: true };
}

/** The schema a request is validated against: without the call operations while switched off. */
export function schemaFor(store, schema) {
  return callsOf(store).schemaEnabled ? schema : withoutCallSchema();
}

export function resetCalls(store) {
  byStore.set(store, createCalls());
}

export const isRunning = (call) => call.status === RUNNING && call.endedTime === null;

/** The running call of a room as the room queries answer it ("RoomItem"'s `call`), else null. */
export function roomCallOf(store, roomId) {
  const call = callsOf(store).calls.find((item) => item.roomId === roomId && isRunning(item));
  if (!call) return null;
  const { recording: _recording, tenantId: _tenantId, ...record } = call;
  return { ...record, members: call.members.map((member) => ({ ...member })) };
}

export function callById(store, callSessionId) {
  return callsOf(store).calls.find((item) => item.callSessionId === callSessionId) ?? null;
}

export function createCall(store, { room, caller, calleeId = null }) {
  const calls = callsOf(store);
  calls.serial += 1;
  const call = {
    callSessionId: `call-${Date.now().toString(36)}-${calls.serial}`,
    invitationId: null,
    roomId: room.id,
    tenantId: room.tenantId,
    activeTime: Date.now(),
    enableRecording: false,
    status: RUNNING,
    version: 1,
    endedTime: null,
    endReason: null,
    providerCode: 'LiveKit',
    inviteLink: null,
    callerId: caller.memberId,
    callerName: caller.name,
    calleeId,
    members: [],
  };
  calls.calls.push(call);
  return call;
}

/** Records a member's join, leave, reject or cancel; answers the member record. */
export function setMember(call, { memberId, event, osType = 'pc', role }) {
  const now = Date.now();
  let member = call.members.find((item) => item.memberId === memberId);
  if (!member) {
    member = {
      callSessionId: call.callSessionId,
      roomId: call.roomId,
      memberId,
      role: role ?? (memberId === call.callerId ? 'Caller' : 'Member'),
      status: null,
      joinTime: null,
      leftTime: null,
      updateTime: now,
      osType,
    };
    call.members.push(member);
  }
  member.status = MEMBER_STATUS[event] ?? event;
  member.osType = osType ?? member.osType;
  member.updateTime = now;
  if (event === 'Join') {
    member.joinTime = now;
    member.leftTime = null;
  } else member.leftTime = now;
  call.version += 1;
  return member;
}

export function endCall(call, { event = 'End', reason = null } = {}) {
  call.status = ENDED_STATUS[event] ?? 'Ended';
  call.endedTime = Date.now();
  call.endReason = reason;
  call.version += 1;
}

/** The media identity the simulated room gives a member. */
export const participantIdentity = (call, memberId, osType = 'pc') =>
  `tenant_${call.tenantId}_participant_${call.callSessionId}_${memberId}-${osType}`;

/** The access token of a join: the identity, then the display name. */
export const joinToken = (call, memberId, name, osType = 'pc') =>
  `${participantIdentity(call, memberId, osType)}|${name}`;

export function callPushes(store, realtime) {
  const accounts = (tenantId) => store.accounts.filter((account) => store.isMember(account.accountId, tenantId));
  const notice = (call, code, event, content = {}) => {
    const payload = {
      name: 'Lumo.Notice',
      code,
      event,
      tenantId: call.tenantId,
      content: { callSessionId: call.callSessionId, roomId: call.roomId, version: call.version, ...content },
    };
    for (const account of accounts(call.tenantId)) realtime.push(account.accountId, payload);
    return payload;
  };
  return {
    notice,
    created(call, room) {
      return notice(call, 'Call', 'Create', {
        status: call.status,
        activeTime: call.activeTime,
        creatorId: call.callerId,
        creatorName: call.callerName,
        roomType: roomTypeOf(room),
        participantCount: call.members.filter((member) => member.status === 'Joined').length || 1,
        joinedCount: call.members.filter((member) => member.status === 'Joined').length,
        callerId: call.callerId,
        calleeId: call.calleeId,
        invitationId: call.invitationId,
      });
    },
    member(call, member, event, identity) {
      return notice(call, 'CallMember', event, {
        memberId: member.memberId,
        participantIdentity: identity ?? participantIdentity(call, member.memberId, member.osType),
        osType: member.osType,
        role: member.role,
        status: member.status,
        updateTime: member.updateTime,
      });
    },
    ended(call, event) {
      return notice(call, 'Call', event, { status: call.status, endReason: call.endReason });
    },
    recording(call, event) {
      return notice(call, 'CallRecording', event, { status: event === 'Start' ? 'Recording' : 'Stopped' });
    },
    deviceSwitch(call, { memberId, sourceOsType, targetOsType }) {
      return notice(call, 'CallMember', 'DeviceSwitch', {
        memberId,
        sourceOsType,
        targetOsType,
        osType: targetOsType,
        status: 'Switched',
      });
    },
    /** An event message in the room's history, pushed as a new message ("CallCreate", "CallEnd"…). */
    eventMessage(room, eventName, call, sender) {
      const list = store.chat.messagesOf(room.id);
      const sequence = (list[list.length - 1]?.sequence ?? 0) + 1;
      const inner = {
        callSessionId: call.callSessionId,
        roomId: room.id,
        status: call.status,
        roomType: roomTypeOf(room),
        participantCount: call.members.filter((member) => member.status === 'Joined').length || 1,
        initiatorName: call.callerName,
      };
      const message = {
        id: `${room.id}-${eventName}-${call.callSessionId}`,
        type: 'Event',
        sourceType: 'System',
        senderId: sender.memberId,
        senderName: sender.name,
        accountId: sender.accountId,
        sendTime: Date.now(),
        roomId: room.id,
        sequence,
        tenantId: room.tenantId,
        content: { eventName, event: eventName, ...inner, creatorId: call.callerId, content: inner },
      };
      list.push(message);
      room.lastSequence = sequence;
      room.updateTime = message.sendTime;
      chatPushes(store, realtime).createMessage(room, message);
      return message;
    },
  };
}

/** The room type as the client names it. */
export function roomTypeOf(room) {
  const type = String(room.type ?? '').toLowerCase();
  if (type === 'services') return 'SERVICES';
  if (type === 'service_member') return 'SERVICE_MEMBER';
  if (type === 'business') return 'BUSINESS';
  return String(room.type ?? '').toUpperCase();
}
