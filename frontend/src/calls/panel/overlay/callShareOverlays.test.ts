import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  closeCallShareOverlays,
  listenCallShareOverlayActions,
  openCallShareOverlays,
} from './callShareOverlays';
import {
  OVERLAY_STATE_STORAGE_KEY,
  type CallOverlayParticipant,
  type CallOverlayState,
} from './overlayState';
import { installTestWindows, type TestWindows } from './testWindows';

const CONTROLS = 'call-share-controls';
const MEMBERS = 'call-share-members';

function member(
  identity: string,
  extra: Partial<CallOverlayParticipant> = {},
): CallOverlayParticipant {
  return {
    identity,
    state: 'joined',
    displayName: identity,
    avatarUrl: null,
    microphoneEnabled: true,
    isSpeaking: false,
    cameraEnabled: false,
    isLocal: false,
    screenShareEnabled: false,
    ...extra,
  };
}

function overlayState(
  participants: CallOverlayParticipant[],
  extra: Partial<CallOverlayState> = {},
): CallOverlayState {
  return {
    microphoneEnabled: true,
    cameraEnabled: false,
    elapsedSeconds: 12,
    nativeCameraRenderingEnabled: true,
    participants,
    ...extra,
  };
}

let windows: TestWindows;
const sentTo = (target: string) => windows.delivered.filter((d) => d.target === target);

beforeEach(async () => {
  windows = await installTestWindows();
});

afterEach(async () => {
  await closeCallShareOverlays();
});

describe('opening the call-share windows', () => {
  it('opens both windows on the current monitor and gives each its state', async () => {
    const state = overlayState([
      member('me', {
        isLocal: true,
        cameraEnabled: true,
        cameraFrameDataUrl: 'data:image/png;base64,AA',
      }),
      member('peer'),
    ]);
    await expect(openCallShareOverlays(state)).resolves.toBe(true);

    expect(windows.open.get(CONTROLS)).toMatchObject({
      url: `${window.location.origin}/?window=${CONTROLS}`,
      title: '共享中',
      width: 430,
      height: 118,
      x: 505,
      y: 8,
      resizable: false,
      decorations: false,
      transparent: true,
      alwaysOnTop: true,
      skipTaskbar: true,
      visible: true,
    });
    expect(windows.open.get(MEMBERS)).toMatchObject({
      title: '通話成員',
      width: 180,
      height: 328,
      x: 1248,
      y: 66,
    });

    expect(sentTo(MEMBERS).map((d) => d.payload)).toEqual([state]);
    const controls = sentTo(CONTROLS).map((d) => d.payload as CallOverlayState);
    expect(controls).toHaveLength(1);
    expect(controls[0]!.participants[0]).not.toHaveProperty('cameraFrameDataUrl');
    expect(localStorage.getItem(OVERLAY_STATE_STORAGE_KEY)).not.toContain('base64');
  });

  it('sends a camera-frame-only change to the members window alone', async () => {
    await openCallShareOverlays(
      overlayState([member('me', { cameraEnabled: true, cameraFrameDataUrl: 'data:a' })]),
    );
    await openCallShareOverlays(
      overlayState([member('me', { cameraEnabled: true, cameraFrameDataUrl: 'data:b' })]),
    );
    expect(sentTo(MEMBERS)).toHaveLength(2);
    expect(sentTo(CONTROLS)).toHaveLength(1);
    await openCallShareOverlays(
      overlayState([member('me', { cameraEnabled: true, microphoneEnabled: false })]),
    );
    expect(sentTo(CONTROLS)).toHaveLength(2);
  });

  const base = () =>
    overlayState([
      member('me', { isLocal: true, cameraEnabled: true, cameraFrameDataUrl: 'data:a' }),
      member('peer'),
    ]);
  it.each<[string, (state: CallOverlayState) => CallOverlayState]>([
    ['the call’s microphone', (s) => ({ ...s, microphoneEnabled: false })],
    ['the elapsed time', (s) => ({ ...s, elapsedSeconds: 13 })],
    ['a start time given', (s) => ({ ...s, startedAtMs: 1_700_000_000_000 })],
    [
      'a member speaking',
      (s) => ({
        ...s,
        participants: [s.participants[0]!, { ...s.participants[1]!, isSpeaking: true }],
      }),
    ],
    [
      'a member’s picture',
      (s) => ({
        ...s,
        participants: [s.participants[0]!, { ...s.participants[1]!, avatarUrl: 'p.png' }],
      }),
    ],
    ['a member joining', (s) => ({ ...s, participants: [...s.participants, member('third')] })],
    ['a member leaving', (s) => ({ ...s, participants: s.participants.slice(0, 1) })],
  ])('gives the controls window and the stored copy a change of %s', async (_name, change) => {
    await openCallShareOverlays(base());
    // a new frame alone, in a new state object, changes neither
    await openCallShareOverlays(
      overlayState([
        member('me', { isLocal: true, cameraEnabled: true, cameraFrameDataUrl: 'data:b' }),
        member('peer'),
      ]),
    );
    expect(sentTo(CONTROLS)).toHaveLength(1);
    const stored = localStorage.getItem(OVERLAY_STATE_STORAGE_KEY);

    const changed = change(base());
    await openCallShareOverlays(changed);
    expect(sentTo(MEMBERS)).toHaveLength(3);
    expect(sentTo(CONTROLS)).toHaveLength(2);
    const { participants, ...rest } = changed;
    const expected = {
      ...rest,
      participants: participants.map(({ cameraFrameDataUrl: _f, ...p }) => p),
    };
    expect(sentTo(CONTROLS)[1]!.payload).toEqual(expected);
    expect(localStorage.getItem(OVERLAY_STATE_STORAGE_KEY)).not.toBe(stored);
    expect(JSON.parse(localStorage.getItem(OVERLAY_STATE_STORAGE_KEY)!)).toEqual(expected);
  });

  it('gives the controls window a change made in place to the state given before', async () => {
    const state = base();
    await openCallShareOverlays(state);
    state.participants[1]!.isSpeaking = true;
    await openCallShareOverlays(state);
    expect(sentTo(CONTROLS)).toHaveLength(2);
    expect((sentTo(CONTROLS)[1]!.payload as CallOverlayState).participants[1]!.isSpeaking).toBe(
      true,
    );
  });

  it('resizes the members window as members come and go, capped by the monitor', async () => {
    await openCallShareOverlays(overlayState([member('a')]));
    expect(windows.sizes.get(MEMBERS)).toEqual({ width: 180, height: 192 });
    const many = Array.from({ length: 8 }, (_, i) => member(`m${i}`));
    await openCallShareOverlays(overlayState(many));
    expect(windows.sizes.get(MEMBERS)).toEqual({ width: 180, height: 810 });
  });

  it('leaves no window behind when closed while the windows are being created', async () => {
    const release = windows.holdCreation();
    const opening = openCallShareOverlays(overlayState([member('me')]));
    await new Promise((resolve) => setTimeout(resolve, 0));
    await closeCallShareOverlays();
    release();
    await expect(opening).resolves.toBe(false);
    expect([...windows.open.keys()]).toEqual([]);
    expect(windows.delivered).toEqual([]);
    expect(localStorage.getItem(OVERLAY_STATE_STORAGE_KEY)).toBeNull();
  });

  it('rejects only the update that could not be delivered', async () => {
    await openCallShareOverlays(overlayState([member('me')]));
    windows.failEmitsTo(MEMBERS);
    await expect(openCallShareOverlays(overlayState([member('me'), member('b')]))).rejects.toBe(
      'window is gone',
    );
    windows.failEmitsTo(null);
    await expect(openCallShareOverlays(overlayState([member('me'), member('c')]))).resolves.toBe(
      true,
    );
    expect(
      (sentTo(MEMBERS).at(-1)?.payload as CallOverlayState).participants.map((p) => p.identity),
    ).toEqual(['me', 'c']);
  });

  it('hears the actions of the call-share windows and ignores unknown ones', () => {
    const heard: string[] = [];
    const stop = listenCallShareOverlayActions((action) => heard.push(action));
    windows.shell.emit('call-share-overlay-action', { action: 'stop-share' });
    windows.shell.emit('call-share-overlay-action', { action: 'format-disk' });
    stop();
    windows.shell.emit('call-share-overlay-action', { action: 'disconnect' });
    expect(heard).toEqual(['stop-share']);
  });
});

describe('outside the shell', () => {
  it('opens nothing', async () => {
    windows.shell.uninstall();
    await expect(openCallShareOverlays(overlayState([member('me')]))).resolves.toBe(false);
    expect(windows.open.size).toBe(0);
  });
});
