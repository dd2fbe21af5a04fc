// The room call rules: room kinds, failure and device texts, device conflicts and hang-ups.
import { describe, expect, it } from 'vitest';
import type { CallMemberNotice, RoomCallMember } from '../callTypes';
import {
  callErrorText,
  hangUpEndsCall,
  hasDeviceConflict,
  isCallRoom,
  isCustomerRoom,
  isHeaderCallRoom,
  switchedAwayText,
} from './roomCallRules';

describe('room kinds', () => {
  it.each([
    ['SERVICES', true, false],
    ['services', true, false],
    ['SERVICE_MEMBER', false, true],
    ['business', false, true],
    ['GROUP', false, false],
    [undefined, false, false],
  ])('%s: customer %s, header call %s', (type, customer, header) => {
    expect(isCustomerRoom(type)).toBe(customer);
    expect(isHeaderCallRoom(type)).toBe(header);
    expect(isCallRoom(type)).toBe(customer || header);
  });
});

describe('texts', () => {
  it.each([
    [new Error('connect Timed Out after 10s'), '通話連線超時，請稍後重試'],
    [new Error('signal failed: code=101'), '通話連線超時，請稍後重試'],
    [new Error('JoinCall 失敗'), 'JoinCall 失敗'],
    [new Error('  '), '加入通話失敗'],
    [null, '加入通話失敗'],
  ])('%s gives %s', (error, text) => {
    expect(callErrorText(error, '加入通話失敗')).toBe(text);
  });

  it.each([
    ['ios', '通話已切換至iPhone'],
    ['Android', '通話已切換至Android 手機'],
    ['mac', '通話已切換至Mac 電腦'],
    ['pc', '通話已切換至Windows 電腦'],
    ['windows', '通話已切換至Windows 電腦'],
    ['web', '通話已切換至網頁端'],
    ['tv', '通話已切換至其他設備'],
    [null, '通話已切換至其他設備'],
  ])('%s', (device, text) => {
    expect(switchedAwayText(device)).toBe(text);
  });
});

const record = (fields: Partial<CallMemberNotice>): CallMemberNotice => ({
  type: 'member',
  callSessionId: 'c1',
  roomId: 'r1',
  memberId: 'emp-1',
  state: 'joined',
  status: 'Joined',
  osType: 'ios',
  ...fields,
});
const member = (fields: Partial<RoomCallMember>): RoomCallMember => ({
  callSessionId: 'c1',
  roomId: 'r1',
  memberId: 'emp-1',
  role: null,
  status: 'active',
  joinTime: null,
  leftTime: null,
  updateTime: null,
  osType: 'mac',
  ...fields,
});

describe('device conflicts', () => {
  const mine = { myMemberId: 'emp-1', myDeviceType: 'PC' };
  it.each([
    ['joined on my phone', { memberRecords: [record({})] }, true],
    ['a room call member on my Mac', { roomCallMembers: [member({})] }, true],
    ['joined here on this kind of device', { memberRecords: [record({ osType: 'pc' })] }, false],
    ['left my phone', { memberRecords: [record({ state: 'left', status: 'Left' })] }, false],
    ['another member on a phone', { memberRecords: [record({ memberId: 'emp-2' })] }, false],
    ['a member record still ringing', { roomCallMembers: [member({ status: 'ringing' })] }, false],
    ['my device unknown', { memberRecords: [record({})], myDeviceType: null }, false],
  ])('%s: %s', (_name, input, conflict) => {
    expect(hasDeviceConflict({ ...mine, memberRecords: [], roomCallMembers: [], ...input })).toBe(
      conflict,
    );
  });
});

describe('hanging up', () => {
  const joined = (identity: string) => ({ identity, state: 'joined' as const });
  it.each([
    ['a team room', false, '5', [joined('5')], false],
    [
      'a customer room with the customer only',
      true,
      '5',
      [joined('5'), joined('customer-1')],
      true,
    ],
    [
      'a customer room where I am also on my phone',
      true,
      '5',
      [joined('5'), joined('tenant_t_participant_c_5-ios')],
      false,
    ],
    // member "5" on a phone is somebody else than "…_15": a member id matches my identity's end
    // only as its own segment
    [
      'a customer room where member 5 is on a phone and I am agent_15',
      true,
      'agent_15',
      [joined('agent_15'), joined('tenant_t_participant_c_5-ios')],
      true,
    ],
    [
      'a customer room where I am agent_5, also on my phone',
      true,
      'agent_5',
      [joined('agent_5'), joined('tenant_t_participant_c_5-ios')],
      false,
    ],
    [
      'a customer room where my phone already left',
      true,
      '5',
      [{ identity: 'tenant_t_participant_c_5-ios', state: 'left' as const }],
      true,
    ],
  ])('%s: ends for everybody %s', (_name, customerRoom, localIdentity, participants, ends) => {
    expect(hangUpEndsCall({ customerRoom, localIdentity, participants })).toBe(ends);
  });
});
