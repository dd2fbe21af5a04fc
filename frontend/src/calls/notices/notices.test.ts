// Call notices of a room, incoming calls, titles, identities and disconnect reasons.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  clearLogEntries,
  getLogEntries,
  installConsoleLogger,
  uninstallConsoleLogger,
} from '@/lib/logger';
import {
  isSamePerson,
  displayIdentity,
  isSystemLookingIdentity,
  memberIdPart,
  unwrapIdentity,
} from './callIdentity';
import { readEnvelope, type PushKey } from '@/realtime/pushCatalogue';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { CALL_NOTICE_PUSHES, parseCallNotice, type CallNoticePush } from './callNotices';
import { callerNameOf, callTitle } from './callTitle';
import { disconnectReasonCode } from './disconnectReason';
import { detectIncomingCall, INCOMING_CALL_PUSHES, type IncomingCallPush } from './incomingCall';

const ROOM = 'room-1';
const notice = (code: string, event: string, content: unknown) => ({
  name: 'Lumo.Notice',
  code,
  event,
  content,
});
const base = { callSessionId: 'c1', roomId: ROOM };

/** The push of `keys` the catalogue reads an envelope as, if any. */
function pushOf<P extends { key: PushKey }>(envelope: SocketEnvelope, keys: readonly PushKey[]) {
  return readEnvelope(envelope).pushes.find((push) => keys.includes(push.key)) as P | undefined;
}
const callNotice = (envelope: SocketEnvelope) => {
  const push = pushOf<CallNoticePush>(envelope, CALL_NOTICE_PUSHES);
  return push ? parseCallNotice(push, ROOM) : null;
};
const incomingCall = (envelope: SocketEnvelope, me: readonly string[]) => {
  const push = pushOf<IncomingCallPush>(envelope, INCOMING_CALL_PUSHES);
  return push ? detectIncomingCall(push, me) : null;
};

beforeAll(() => installConsoleLogger());
afterAll(() => uninstallConsoleLogger());

describe('call notices of a room', () => {
  it.each([
    [
      'device switch under any call code',
      notice('Call', 'DeviceSwitch', {
        ...base,
        operatorId: 'm9',
        sourceOsType: 'mac',
        targetOsType: 'ios',
        version: 3,
      }),
      {
        type: 'device_switch',
        ...base,
        memberId: 'm9',
        sourceOsType: 'mac',
        targetOsType: 'ios',
        version: 3,
      },
    ],
    [
      'device switch naming the callee last',
      notice('CallRecording', 'DeviceSwitch', { ...base, calleeId: 'm2', memberId: ' ' }),
      { type: 'device_switch', ...base, memberId: 'm2' },
    ],
    [
      'recording start',
      notice('CallRecording', 'Start', { ...base, version: 2 }),
      { type: 'recording', ...base, state: 'active', version: 2 },
    ],
    [
      'recording stop',
      notice('CallRecording', 'Stop', base),
      { type: 'recording', ...base, state: 'stopped' },
    ],
    [
      'create: first names and ids, finite numbers only',
      notice('Call', 'Create', {
        ...base,
        creatorName: ' ',
        operatorName: '小王',
        principalName: '小李',
        creatorPrincipalId: 'p1',
        principalId: 'p2',
        activeTime: Number.NaN,
        version: 4,
        joinedCount: 2,
        status: 'Active',
      }),
      {
        type: 'create',
        ...base,
        initiatorName: '小王',
        initiatorId: 'p1',
        version: 4,
        joinedCount: 2,
        status: 'Active',
      },
    ],
    [
      'active counts as create',
      notice('Call', 'Active', { ...base, activeTime: 5 }),
      { type: 'create', ...base, activeTime: 5 },
    ],
    [
      'timeout',
      notice('Call', 'Timeout', { ...base, status: 'Timeout' }),
      { type: 'terminal', ...base, status: 'Timeout' },
    ],
    [
      'member join: the member id from "participate", the device from the identity',
      notice('CallMember', 'Join', {
        ...base,
        participate: 'm5',
        identity: 'tenant_t_participant_c1_m5-MAC ',
        updateTime: 10,
      }),
      {
        type: 'member',
        ...base,
        memberId: 'm5',
        participantIdentity: 'tenant_t_participant_c1_m5-MAC ',
        osType: 'mac',
        state: 'joined',
        updateTime: 10,
      },
    ],
    [
      'member reject is a leave; osType given wins',
      notice('CallMember', 'Reject', {
        ...base,
        participantId: 'm6',
        participantIdentity: 'x-ios',
        osType: 'web',
        reason: 'busy',
      }),
      {
        type: 'member',
        ...base,
        memberId: 'm6',
        participantIdentity: 'x-ios',
        osType: 'web',
        reason: 'busy',
        state: 'left',
      },
    ],
  ])('%s', (_name, envelope, expected) => {
    expect(callNotice(envelope)).toEqual(expected);
  });

  it.each([
    ['another room', notice('Call', 'Create', { ...base, roomId: 'room-2' }), false],
    ['a message', { name: 'Lumo.Message', code: 'Call', event: 'Create', content: base }, false],
    ['a non-call code', notice('Session', 'AgentStart', base), false],
    [
      'a member without any member id',
      notice('CallMember', 'Join', { ...base, identity: 'x-mac' }),
      true,
    ],
    ['a blank session id', notice('Call', 'End', { ...base, callSessionId: '  ' }), true],
    // the dispatcher reports these: they reach no call subscriber
    ['content that is no object', notice('Call', 'End', '{"callSessionId":"c1"}'), false],
    ['an unknown event', notice('Call', 'Ring', base), false],
  ])('gives nothing for %s (logged: %s)', (_name, envelope, logged) => {
    clearLogEntries();
    expect(callNotice(envelope)).toBeNull();
    const lines = getLogEntries().filter((entry) => entry.message.includes('[CallNotices]'));
    expect(lines).toHaveLength(logged ? 1 : 0);
  });
});

const callCreateMessage = (
  level1: Record<string, unknown>,
  message: Record<string, unknown> = {},
) => ({
  name: 'Lumo.Message',
  code: 'Message',
  event: 'Create',
  tenantId: 'tenant-demo',
  content: {
    message: {
      roomId: ROOM,
      senderName: '王小明',
      senderId: 'emp-other',
      ...message,
      content: JSON.stringify(level1),
    },
  },
});

describe('incoming calls', () => {
  const me = ['emp-me', 'acc-me'];

  it.each([
    [
      'a message whose nested JSON text carries the call',
      callCreateMessage({
        status: 'CallCreate',
        content: JSON.stringify({
          callSessionId: 'c2',
          participantCount: 3,
          initiatorName: '小明',
        }),
      }),
      {
        callSessionId: 'c2',
        roomId: ROOM,
        tenantId: 'tenant-demo',
        participantCount: 3,
        creatorName: '王小明',
        initiatorName: '小明',
      },
    ],
    [
      'a message with the event at level 1 and the ids there',
      callCreateMessage(
        { event: 'CallCreate', callSessionId: 'c3', roomType: 'SERVICES' },
        { roomId: undefined },
      ),
      null,
    ],
    [
      'a notice, callee included',
      {
        ...notice('Call', 'Create', {
          ...base,
          roomType: 'SERVICES',
          calleeId: 'emp-me',
          callerId: 'cust-1',
          creatorId: 'cust-1',
        }),
        tenantId: 't1',
      },
      { ...base, tenantId: 't1', roomType: 'SERVICES', calleeId: 'emp-me', callerId: 'cust-1' },
    ],
    [
      'my own message',
      callCreateMessage({ event: 'CallCreate', callSessionId: 'c4' }, { senderId: 'emp-me' }),
      null,
    ],
    ['my own notice', notice('Call', 'Create', { ...base, operatorId: ' acc-me ' }), null],
    ['an array as notice content', notice('Call', 'Create', [base]), null],
    [
      'a message whose content is plain text',
      { ...callCreateMessage({}), content: 'CallCreate' },
      null,
    ],
    ['another event', callCreateMessage({ event: 'CallEnd', callSessionId: 'c5' }), null],
  ])('%s', (_name, envelope, expected) => {
    expect(incomingCall(envelope, me)).toEqual(expected);
  });

  it('takes the room id from the inner content when the message has none', () => {
    const envelope = callCreateMessage(
      { event: 'CallCreate', callSessionId: 'c3', roomId: 'room-9' },
      { roomId: undefined },
    );
    expect(incomingCall(envelope, me)).toMatchObject({
      callSessionId: 'c3',
      roomId: 'room-9',
    });
  });
});

describe('call titles', () => {
  it.each([
    [{ creatorName: ' ', initiatorDisplayName: '阿美' }, 1, '阿美正在語音通話'],
    [{ principalName: '阿強' }, 3, '阿強等3人正在語音通話'],
    [{}, undefined, '有人正在語音通話'],
  ])('%j with %s', (names, count, expected) => {
    expect(callTitle(callerNameOf(names), count)).toBe(expected);
  });
});

describe('identities', () => {
  it.each([
    [
      'Optional( tenant_t1_participant_c1_emp-5-ios )',
      'tenant_t1_participant_c1_emp-5-ios',
      'emp-5',
    ],
    [
      'tenant_t1_participant_c1_emp-5-desktop',
      'tenant_t1_participant_c1_emp-5-desktop',
      'emp-5-desktop',
    ],
    ['tenant_t1_x_participant_c1', 'tenant_t1_x_participant_c1', null],
    ['emp-5', 'emp-5', null],
  ])('%s unwraps to %s with member %s', (identity, unwrapped, member) => {
    expect(unwrapIdentity(identity)).toBe(unwrapped);
    expect(memberIdPart(identity)).toBe(member);
  });

  it('shows the member id, or the local identity it equals', () => {
    expect(displayIdentity('tenant_t_participant_c_emp-7-pc')).toBe('emp-7');
    expect(displayIdentity('Optional(guest)')).toBe('guest');
  });

  it.each([
    ['tenant_t_participant_c_emp-5-ios', 'tenant_t_participant_c_emp-5-pc', true],
    ['tenant_t_participant_c_emp-5-ios', 'emp-5', true],
    ['Optional(emp-5)', 'emp-5', true],
    ['tenant_t_participant_c_5-ios', 'tenant_x_participant_y_15', false],
    ['tenant_t_participant_c_5-ios', 'service_15', false],
    ['tenant_t_participant_c_5-ios', 'service_5', true],
    ['tenant_t_participant_c_emp-6', 'emp-5', false],
    ['guest', '', false],
  ])('%s is the same person as %s: %s', (identity, local, same) => {
    expect(isSamePerson(identity, local)).toBe(same);
  });

  it.each([
    ['tenant_t_participant_c_m', true],
    ['Tenant-1', true],
    ['call_abc', true],
    ['x_call_y', true],
    ['CALL-9', true],
    ['王小明', false],
    ['caller', false],
  ])('%s looks like the system: %s', (identity, system) => {
    expect(isSystemLookingIdentity(identity)).toBe(system);
  });
});

describe('disconnect reasons', () => {
  it.each([
    ['client_initiated', undefined, 1],
    ['DUPLICATE_IDENTITY', undefined, 2],
    ['server_shutdown', undefined, 3],
    ['participant_removed', undefined, 4],
    ['room_deleted', undefined, 5],
    [4, undefined, 4],
    [0, undefined, null],
    [undefined, 'signal closed with 502', 4],
    ['', 'code 500 from server', 2],
    ['server error 1500', undefined, null],
    ['user cancelled', undefined, 1],
    ['room was deleted', undefined, 5],
    ['shutdown in progress', undefined, 3],
    ['something else', 'also 5020', null],
    [undefined, undefined, null],
  ])('%j / %j gives %s', (reason, error, code) => {
    expect(disconnectReasonCode(reason, error)).toBe(code);
  });
});
