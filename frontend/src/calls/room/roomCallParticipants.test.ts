// One entry per person in the call window, from the engine, the notices and the room's records.
import { describe, expect, it } from 'vitest';
import type { CallMemberNotice } from '../callTypes';
import type { CallParticipant } from '../engine/callEngineTypes';
import { mergeCallParticipants, type CallParticipantsInput } from './roomCallParticipants';
import { roomMember } from './roomCallRecords.test-support';

const id = (member: string, device = 'pc') => `tenant_t_participant_c1_${member}-${device}`;
const record = (memberId: string, fields: Partial<CallMemberNotice> = {}): CallMemberNotice => ({
  type: 'member',
  callSessionId: 'c1',
  roomId: 'r1',
  memberId,
  state: 'joined',
  ...fields,
});

function merge(fields: Partial<CallParticipantsInput>) {
  return mergeCallParticipants({
    callId: 'c1',
    localIdentity: 'me',
    localDisplayName: '我自己',
    local: { microphone: false, camera: true, share: false },
    myIds: new Set(['me']),
    participants: [],
    videoTracks: [],
    memberRecords: [],
    profiles: new Map([
      ['me', { name: '秘書' }],
      ['m2', { name: '老闆', avatarId: 'av-2' }],
    ]),
    roomCallMembers: [],
    ...fields,
  });
}

const brief = (list: ReturnType<typeof merge>) =>
  list.map((entry) => [entry.identity, entry.state, entry.displayName]);

describe('the merged participants', () => {
  it('without engine participants the local one stands alone, with the window flags', () => {
    expect(merge({})).toEqual([
      expect.objectContaining({
        identity: 'me',
        state: 'joined',
        displayName: '秘書',
        microphoneEnabled: false,
        cameraEnabled: true,
        screenShareEnabled: false,
      }),
    ]);
  });

  it('merges one person joined from two devices, and names them from the profiles', () => {
    const participants: CallParticipant[] = [
      { identity: 'me', state: 'joined' },
      { identity: id('m2', 'ios'), state: 'left', microphoneEnabled: true },
      { identity: id('m2'), state: 'joined', cameraEnabled: true },
    ];
    const list = merge({ participants });
    expect(brief(list)).toEqual([
      ['me', 'joined', '秘書'],
      ['m2', 'joined', '老闆'],
    ]);
    expect(list[1]).toMatchObject({
      microphoneEnabled: true,
      cameraEnabled: true,
      avatarId: 'av-2',
    });
  });

  it('a left member record marks the person left; the newest joined record wins', () => {
    const participants: CallParticipant[] = [{ identity: id('m2'), state: 'joined' }];
    expect(
      brief(merge({ participants, memberRecords: [record('m2', { state: 'left' })] })),
    ).toEqual([['m2', 'left', '老闆']]);
    const records = [
      record('m2', { state: 'left', updateTime: 300 }),
      record('m2', { updateTime: 200 }),
    ];
    expect(brief(merge({ participants, memberRecords: records }))[0]?.[1]).toBe('joined');
  });

  it('drops system-looking identities nobody knows, keeps them with a name or a camera', () => {
    const system = 'tenant_t_recorder';
    expect(merge({ participants: [{ identity: system, state: 'joined' }] })).toEqual([]);
    expect(
      brief(
        merge({ participants: [{ identity: system, state: 'joined', displayName: '錄影機' }] }),
      ),
    ).toEqual([[system, 'joined', '錄影機']]);
    expect(
      merge({ participants: [{ identity: system, state: 'joined', cameraEnabled: true }] }),
    ).toHaveLength(1);
  });

  it('adds remote shares, joined records, present call members and the creator the engine lacks', () => {
    const list = merge({
      participants: [{ identity: 'me', state: 'joined' }],
      videoTracks: [
        {
          id: 'v1',
          participantIdentity: id('m3'),
          participantName: '訪客',
          source: 'screen_share',
          track: { attach: () => document.createElement('video'), detach: () => [] },
        },
      ],
      memberRecords: [record('m2'), record('me'), record('m5', { state: 'left' })],
      roomCallMembers: [
        roomMember('m4', 'Joined'),
        roomMember('m5', 'Joined'),
        roomMember('m6', 'Left'),
      ],
      initiator: { type: 'create', callSessionId: 'c1', roomId: 'r1', initiatorName: '創建者' },
    });
    expect(brief(list)).toEqual([
      ['me', 'joined', '秘書'],
      ['m3', 'joined', '訪客'],
      ['m2', 'joined', '老闆'],
      ['m4', 'joined', 'm4'],
      ['call-creator-c1', 'joined', '創建者'],
    ]);
    expect(list[1]?.screenShareEnabled).toBe(true);
  });

  it('a creator that is me, or already listed by name, adds nobody', () => {
    const mine = { type: 'create' as const, callSessionId: 'c1', roomId: 'r1' };
    expect(merge({ initiator: { ...mine, initiatorName: '我自己' } })).toHaveLength(1);
    expect(merge({ initiator: { ...mine, initiatorName: '秘書' } })).toHaveLength(1);
    expect(merge({ initiator: { ...mine, initiatorName: 'x', initiatorId: 'me' } })).toHaveLength(
      1,
    );
  });
});
