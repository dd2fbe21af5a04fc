import { describe, expect, it } from 'vitest';
import type { CallEngineKind } from '../engine/callEngineTypes';
import type { CallPanelParticipant, CallPanelVideoTrack } from './callPanelTypes';
import { deriveCallView, formatCallTimer, membersHeight, type CallViewInput } from './callView';
import { defaultGeometry, placeWithin, resizeWithin } from './geometry';
import { overlayMembersHeight } from './overlay/callShareOverlays';

const ME = 'tenant_7_participant_c1_5';
const handle = { attach: () => document.createElement('video'), detach: () => [] };

function joined(identity: string, extra: Partial<CallPanelParticipant> = {}): CallPanelParticipant {
  return { identity, state: 'joined', ...extra };
}

function video(
  identity: string,
  sid: string,
  source: CallPanelVideoTrack['source'],
  extra: Partial<CallPanelVideoTrack> = {},
): CallPanelVideoTrack {
  return {
    id: `${identity}:${sid}`,
    participantIdentity: identity,
    source,
    track: handle,
    ...extra,
  };
}

function view(input: Partial<CallViewInput>) {
  return deriveCallView({
    kind: 'web',
    localIdentity: ME,
    participants: [],
    videoTracks: [],
    microphoneEnabled: true,
    cameraEnabled: false,
    screenShareEnabled: false,
    ...input,
  });
}

describe('derived call view', () => {
  it.each([
    [1, 1],
    [2, 2],
    [4, 2],
    [5, 3],
  ])('%i joined participants make %i grid columns', (count, columns) => {
    const participants = Array.from({ length: count }, (_, i) => joined(`p${i}`));
    expect(view({ participants }).gridColumns).toBe(columns);
  });

  it('shows the local participant alone when the list is empty, and only joined participants', () => {
    expect(view({}).participants).toEqual([
      {
        identity: ME,
        state: 'joined',
        microphoneEnabled: true,
        cameraEnabled: false,
        screenShareEnabled: false,
      },
    ]);
    expect(
      view({ participants: [joined('a'), { identity: 'b', state: 'left' }] }).participants.map(
        (p) => p.identity,
      ),
    ).toEqual(['a']);
  });

  it.each<[string, Partial<CallViewInput>, string, boolean]>([
    ['nothing shared', { participants: [joined(ME), joined('peer')] }, 'grid', false],
    [
      'my share',
      { participants: [joined(ME), joined('peer')], screenShareEnabled: true },
      'local-share',
      false,
    ],
    [
      'a remote share',
      {
        participants: [joined(ME), joined('peer', { screenShareEnabled: true })],
        videoTracks: [video('peer', 'S', 'screen_share')],
      },
      'remote-share',
      true,
    ],
    [
      'a remote share while I share too',
      {
        participants: [joined(ME), joined('peer', { screenShareEnabled: true })],
        videoTracks: [video('peer', 'S', 'screen_share')],
        screenShareEnabled: true,
      },
      'remote-share',
      true,
    ],
    [
      'a remote share with no presenter chosen',
      {
        participants: [joined(ME), joined('peer', { screenShareEnabled: true })],
        videoTracks: [video('peer', 'S', 'screen_share')],
        presenterIdentity: null,
      },
      'grid',
      false,
    ],
    [
      'myself chosen as presenter',
      {
        participants: [joined(ME), joined('peer', { screenShareEnabled: true })],
        videoTracks: [video('peer', 'S', 'screen_share')],
        presenterIdentity: ME,
      },
      'grid',
      false,
    ],
    [
      'a share of someone who left',
      {
        participants: [joined(ME), { identity: 'peer', state: 'left' }],
        videoTracks: [video('peer', 'S', 'screen_share')],
      },
      'grid',
      false,
    ],
  ])('%s: layout %s', (_name, input, layout, remote) => {
    const derived = view(input);
    expect(derived.layout).toBe(layout);
    expect(derived.remoteShareShown).toBe(remote);
  });

  it.each<[CallEngineKind, string | null]>([
    ['web', 'peer:C'],
    ['native-linux', null],
    ['native-mac', null],
    ['native-windows', 'peer:C'],
  ])('on %s a remote camera is presentable: %s', (kind, id) => {
    const derived = view({
      kind,
      participants: [joined(ME), joined('peer', { cameraEnabled: true })],
      videoTracks: [video('peer', 'C', 'camera')],
    });
    expect(derived.presentableVideo?.id ?? null).toBe(id);
    expect(derived.remoteCameraShown).toBe(true);
    expect(derived.remoteCamera.participant?.identity).toBe('peer');
  });

  it('names the presenter by a name that is not the identity', () => {
    const participants = [
      joined(ME),
      joined('peer', { displayName: 'peer', screenShareEnabled: true }),
    ];
    const derived = view({
      participants,
      videoTracks: [video('peer', 'S', 'screen_share', { participantName: '小林' })],
    });
    expect(derived.presenterName).toBe('小林');
    expect(
      view({ participants, videoTracks: [video('peer', 'S', 'screen_share')] }).presenterName,
    ).toBeNull();
  });

  it('gives each participant the last camera of the same member', () => {
    const derived = view({
      participants: [joined(ME, { cameraEnabled: true })],
      videoTracks: [
        video('tenant_7_participant_c9_5', 'C1', 'camera'),
        video('tenant_7_participant_c9_5', 'C2', 'camera'),
      ],
    });
    expect(derived.cameraOf.get(ME)?.id).toBe('tenant_7_participant_c9_5:C2');
  });
});

describe('sizes and times', () => {
  it.each([
    [0, '00:00'],
    [59.9, '00:59'],
    [61, '01:01'],
    [6000, '100:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatCallTimer(seconds)).toBe(text);
  });

  it('makes five members 736 px high, capped by the monitor in the overlay', () => {
    expect(membersHeight(5)).toBe(736);
    expect(membersHeight(0)).toBe(192);
    expect(overlayMembersHeight(5, 900)).toBe(736);
    expect(overlayMembersHeight(5, 700)).toBe(610);
    expect(overlayMembersHeight(1, 200)).toBe(192);
  });

  it('centres the default window and keeps moves and resizes inside the viewport', () => {
    const viewport = { width: 1280, height: 720 };
    const start = defaultGeometry(viewport);
    expect(start).toEqual({ left: 320, top: 110, width: 640, height: 500 });
    expect(defaultGeometry({ width: 400, height: 300 })).toEqual({
      left: 16,
      top: 16,
      width: 368,
      height: 268,
    });
    expect(placeWithin({ ...start, left: -50, top: 900 }, viewport)).toMatchObject({
      left: 0,
      top: 220,
    });
    expect(resizeWithin(start, 100, 5000, viewport)).toMatchObject({ width: 520, height: 610 });
    expect(resizeWithin({ ...start, left: 900 }, 100, 100, viewport)).toMatchObject({
      width: 380,
      height: 420,
    });
  });
});
