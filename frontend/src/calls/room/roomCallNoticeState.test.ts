// The offer and records a chat window keeps from its room's call record and notices.
import { describe, expect, it } from 'vitest';
import type { CallMemberNotice } from '../callTypes';
import {
  EMPTY_NOTICE_STATE,
  withCreate,
  withMember,
  withoutCall,
  withRecording,
  withRoomCall,
  type RoomCallNoticeState,
} from './roomCallNoticeState';
import { roomCall } from './roomCallRecords.test-support';

const context = (customerRoom = false, mine = false) => ({
  roomId: 'r1',
  customerRoom,
  customerName: customerRoom ? '王小明' : undefined,
  mine: () => mine,
});
const member = (fields: Partial<CallMemberNotice>): CallMemberNotice => ({
  type: 'member',
  callSessionId: 'c1',
  roomId: 'r1',
  memberId: 'm1',
  participantIdentity: 'id-1',
  state: 'joined',
  ...fields,
});

describe('the offer from the room record', () => {
  it('a running call becomes the offer and the initiator record; an ended one clears it', () => {
    const offered = withRoomCall(
      EMPTY_NOTICE_STATE,
      roomCall({ initiatorName: '老闆', invitationId: ' inv ' }),
      context(),
    );
    expect(offered.pending).toEqual({
      type: 'create',
      callSessionId: 'c1',
      roomId: 'r1',
      activeTime: 1000,
      status: 'Running',
      version: 1,
      invitationId: 'inv',
      initiatorName: '老闆',
    });
    expect(offered.initiators.c1?.initiatorName).toBe('老闆');
    expect(withRoomCall(offered, roomCall({ status: 'Ended' }), context()).pending).toBeNull();
    // an ended record of another call leaves the offer
    expect(
      withRoomCall(offered, roomCall({ callSessionId: 'c2', status: 'Ended' }), context()).pending,
    ).toBe(offered.pending);
  });

  it.each([
    ['no call clears it', null, false, null],
    ['a call without id in a team room keeps it', { callSessionId: '' }, false, 'c1'],
    ['a call without id in a customer room clears it', { callSessionId: '' }, true, null],
  ] as const)('%s', (_name, fields, customer, expected) => {
    const state = withRoomCall(EMPTY_NOTICE_STATE, roomCall({}), context(customer));
    const call = fields === null ? null : roomCall({ ...fields, status: 'Ended' });
    expect(withRoomCall(state, call, context(customer)).pending?.callSessionId ?? null).toBe(
      expected,
    );
  });

  it('keeps a newer offer of the same call, and the caller name an older record gave', () => {
    const newer = withCreate(
      EMPTY_NOTICE_STATE,
      { type: 'create', callSessionId: 'c1', roomId: 'r1', version: 5, initiatorName: '甲' },
      false,
    );
    expect(withRoomCall(newer, roomCall({ version: 2 }), context()).pending?.version).toBe(5);
    const named = withRoomCall(EMPTY_NOTICE_STATE, roomCall({ initiatorName: '甲' }), context());
    const next = withRoomCall(named, roomCall({ version: 2 }), context());
    expect(next.pending).toMatchObject({ version: 2, initiatorName: '甲' });
  });

  it('a call of mine is not offered; a customer room names the customer', () => {
    expect(withRoomCall(EMPTY_NOTICE_STATE, roomCall({}), context(false, true)).pending).toBeNull();
    expect(
      withRoomCall(EMPTY_NOTICE_STATE, roomCall({}), context(true)).pending?.initiatorName,
    ).toBe('王小明');
  });
});

describe('member records and cleanup', () => {
  it('an older member notice does not replace a newer one of the same key', () => {
    const state = withMember(EMPTY_NOTICE_STATE, member({ updateTime: 200, state: 'left' }));
    expect(Object.values(withMember(state, member({ updateTime: 100 })).members)).toEqual([
      member({ updateTime: 200, state: 'left' }),
    ]);
    const later = withMember(state, member({ updateTime: '2026-12-16T00:00:00Z' }));
    expect(Object.values(later.members)[0]?.state).toBe('joined');
    // without an identity the key is the member and its device
    const two = withMember(
      withMember(EMPTY_NOTICE_STATE, member({ participantIdentity: undefined, osType: 'ios' })),
      member({ participantIdentity: undefined }),
    );
    expect(Object.keys(two.members).sort()).toEqual(['c1:m1:ios', 'c1:m1:unknown']);
  });

  it('a call that is over leaves nothing of it behind', () => {
    let state: RoomCallNoticeState = withRoomCall(EMPTY_NOTICE_STATE, roomCall({}), context());
    state = withMember(state, member({}));
    state = withMember(state, member({ callSessionId: 'c2' }));
    state = withRecording(state, 'c1', 'active');
    const after = withoutCall(state, 'c1');
    expect(after.pending).toBeNull();
    expect(after.initiators).toEqual({});
    expect(after.recording).toEqual({});
    expect(Object.values(after.members).map((notice) => notice.callSessionId)).toEqual(['c2']);
  });
});
