import { describe, expect, it } from 'vitest';
import type { RoomCall } from '../callTypes';
import {
  activeBannerOf,
  addressedTo,
  callRecordOf,
  memberProfilesOf,
  offeredCallOf,
  recordingShown,
} from './roomCallOffer';
import { roomCall, roomMember } from './roomCallRecords.test-support';

const member = (memberId: string, status: string | null, leftTime: number | null = null) => ({
  ...roomMember(memberId, status),
  leftTime,
});
const call = (fields: Partial<RoomCall> = {}) =>
  roomCall({ status: 'active', members: null, ...fields });

describe('addressedTo', () => {
  const mine = new Set(['u1', 'u1-alias']);
  it.each([
    ['my id as callee', call({ calleeId: ' u1 ', members: [member('u2', 'joined')] }), false, true],
    [
      'another callee, even with me present',
      call({ calleeId: 'u2', members: [member('u1', 'joined')] }),
      true,
      false,
    ],
    [
      'me present among the members',
      call({ members: [member('u2', 'joined'), member('u1-alias', null)] }),
      false,
      true,
    ],
    ['me gone from the members', call({ members: [member('u1', 'left')] }), true, false],
    ['me with a leave time', call({ members: [member('u1', 'joined', 5)] }), true, false],
    ['no members, empty not counted', call({ members: [] }), false, false],
    ['no members, empty counted', call({ members: null }), true, true],
  ])('%s', (_name, roomCall, emptyCounts, expected) => {
    expect(addressedTo(roomCall, mine, emptyCounts)).toBe(expected);
  });
});

describe('offeredCallOf', () => {
  it('counts the joined and active members of the room record of the same call', () => {
    const record = call({
      members: [member('a', ' Joined '), member('b', 'active'), member('c', 'ringing')],
    });
    expect(
      offeredCallOf({ type: 'create', callSessionId: 'c1', roomId: 'r1' }, undefined, record),
    ).toEqual({ callId: 'c1', invitationId: null, initiatorName: '', joinedCount: 2 });
  });

  it("takes the notice's count, invitation and caller; the customer's name goes first", () => {
    const notice = {
      type: 'create' as const,
      callSessionId: 'c1',
      roomId: 'r1',
      invitationId: ' inv-1 ',
      initiatorName: ' Ann ',
      joinedCount: 4,
    };
    expect(offeredCallOf(notice, undefined, call())).toEqual({
      callId: 'c1',
      invitationId: 'inv-1',
      initiatorName: 'Ann',
      joinedCount: 4,
    });
    expect(offeredCallOf(notice, 'Customer Bo', null).initiatorName).toBe('Customer Bo');
  });

  it('counts nobody from the record of another call, and a blank invitation is none', () => {
    const notice = {
      type: 'create' as const,
      callSessionId: 'c2',
      roomId: 'r1',
      invitationId: ' ',
    };
    expect(offeredCallOf(notice, undefined, call({ members: [member('a', 'joined')] }))).toEqual({
      callId: 'c2',
      invitationId: null,
      initiatorName: '',
      joinedCount: 0,
    });
  });
});

describe('activeBannerOf', () => {
  const base = { callId: 'c1', customerName: undefined, myName: 'Me', joinedCount: 3 };
  const initiator = {
    type: 'create' as const,
    callSessionId: 'c1',
    roomId: 'r1',
    initiatorName: ' Ann ',
  };
  it.each([
    ['started by me', { createdByMe: true, initiator }, 'Me'],
    [
      'started by me in a customer room',
      { createdByMe: true, initiator, customerName: 'Bo' },
      'Bo',
    ],
    ['started by another', { createdByMe: false, initiator }, 'Ann'],
    ['a customer room', { createdByMe: false, initiator, customerName: 'Bo' }, 'Bo'],
    ['no caller known', { createdByMe: false, initiator: undefined }, 'Me'],
  ])('names the call %s', (_name, patch, initiatorName) => {
    expect(activeBannerOf({ ...base, ...patch })).toEqual({
      callId: 'c1',
      initiatorName,
      joinedCount: 3,
      active: true,
    });
  });
});

describe('callRecordOf and recordingShown', () => {
  const refreshed = call({ enableRecording: false });
  const fromRoom = call({ enableRecording: true });
  it('takes the first record of the call', () => {
    expect(callRecordOf('c1', [refreshed, fromRoom])).toBe(refreshed);
    expect(callRecordOf('c1', [null, fromRoom])).toBe(fromRoom);
    expect(callRecordOf('c1', [call({ callSessionId: 'c2' }), undefined])).toBeUndefined();
    expect(callRecordOf(null, [refreshed])).toBeUndefined();
  });

  it.each([
    ['a start notice over the record', 'active' as const, call({ enableRecording: false }), true],
    ['a stop notice over the record', 'stopped' as const, fromRoom, false],
    ['the record before any notice', undefined, fromRoom, true],
    ['no record and no notice', undefined, undefined, false],
  ])('%s', (_name, noticed, record, expected) => {
    expect(recordingShown(noticed, record)).toBe(expected);
  });
});

describe('memberProfilesOf', () => {
  it('names members by their trimmed id, a later entry winning, blank ids skipped', () => {
    const profiles = memberProfilesOf([
      { memberId: ' m1 ', userInfo: { name: 'Old', avatarId: 'a0' } },
      { memberId: ' ' },
      { memberId: 'm2', userInfo: { name: '  ' } },
      { memberId: 'm1', userInfo: { name: ' New ', avatarId: 'a1' } },
    ]);
    expect([...profiles]).toEqual([
      ['m1', { name: 'New', avatarId: 'a1' }],
      ['m2', { name: 'm2', avatarId: undefined }],
    ]);
  });
});
