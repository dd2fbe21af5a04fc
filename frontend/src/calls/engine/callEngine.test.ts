// The engine inside the shell: every command answered by a scripted shell, time on fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NativeCallEvent } from '@/shell';
import { CallEngine } from './callEngine';
import { CallMediaUrlError } from './mediaUrl';
import { installScriptedCallShell, type ScriptedCallShell } from './testShell';

const URL_OK = 'wss://media.example.com/room?x=1';
const TOKEN = 'secret-token-abcdef';
const ME = 'tenant_7_participant_c1_5';
const PEER = 'tenant_7_participant_c1_15';

let script: ScriptedCallShell;
let engine: CallEngine;

const settle = () => vi.advanceTimersByTimeAsync(0);

async function connected(options = {}): Promise<void> {
  await engine.connect(URL_OK, TOKEN, {
    microphoneEnabled: true,
    localParticipant: { identity: ME, displayName: '我' },
    ...options,
  });
  await settle();
}

function participant(identity: string) {
  return engine.state.participants.find((p) => p.identity === identity);
}

beforeEach(async () => {
  vi.useFakeTimers();
  script = await installScriptedCallShell();
  engine = new CallEngine({ allowSimulatedMedia: false });
});

afterEach(() => {
  engine.discard();
  vi.useRealTimers();
});

describe('joining inside the shell', () => {
  it('joins natively on Linux with the requested media, then learns the devices and polls every second', async () => {
    await connected();
    expect(script.shell.commandCalls('native_call_join')[0]?.args).toEqual({
      input: {
        livekitUrl: URL_OK,
        token: TOKEN,
        microphoneEnabled: true,
        cameraEnabled: false,
        participantIdentity: ME,
        participantName: '我',
      },
    });
    const state = engine.state;
    expect(state.activeCallEngineKind).toBe('native-linux');
    expect(state.connectionState).toBe('connected');
    expect(state.audioOutputDeviceSelectionSupported).toBe(true);
    expect(state.participants).toEqual([
      {
        identity: ME,
        displayName: '我',
        state: 'joined',
        microphoneEnabled: true,
        cameraEnabled: false,
        screenShareEnabled: false,
      },
    ]);
    expect(state.audioDevices).toEqual([
      { kind: 'audioinput', deviceId: 'mic-1', label: 'USB 麥克風' },
      { kind: 'audiooutput', deviceId: 'spk-1', label: '喇叭' },
    ]);
    expect(state.selectedAudioDeviceIds).toEqual({ audioinput: 'mic-1', audiooutput: 'spk-1' });

    expect(script.count('native_call_drain_events')).toBe(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(script.count('native_call_drain_events')).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(script.count('native_call_drain_events')).toBe(2);
  });

  it('never puts the token into the log', async () => {
    const lines: unknown[][] = [];
    for (const level of ['debug', 'info', 'warn', 'error'] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void lines.push(args));
    }
    await connected();
    script.shell.on('native_call_join', () => {
      throw 'join refused for token secret-token-abcdef';
    });
    const failure = await engine.connect(URL_OK, TOKEN).catch((error: unknown) => error);
    expect(String(failure)).toContain('join refused');
    expect(String(failure)).not.toContain('abcdef');
    const text = JSON.stringify(lines);
    expect(text).toContain('connect requested');
    expect(text).not.toContain('abcdef');
    expect(text).not.toContain('x=1');
    vi.restoreAllMocks();
  });

  it.each([
    ['ws://media.example.com', false],
    ['http://media.example.com', false],
    ['sim://c1', false],
    ['not a url', false],
    ['https://media.example.com', true],
  ])('joins %s only when the address is secure (%s)', async (url, allowed) => {
    const outcome = engine.connect(url, TOKEN);
    if (allowed) {
      await outcome;
      expect(script.count('native_call_join')).toBe(1);
    } else {
      await expect(outcome).rejects.toBeInstanceOf(CallMediaUrlError);
      expect(script.count('native_call_join')).toBe(0);
      expect(engine.state.connectionState).toBe('error');
    }
  });

  it('joins the simulated room of the dev platform in builds aimed at it', async () => {
    const dev = new CallEngine({ allowSimulatedMedia: true });
    await dev.connect('sim://c1', TOKEN);
    expect(dev.state.connectionState).toBe('connected');
    dev.discard();
  });

  it('leaves the room and reports the error when the join fails', async () => {
    script.shell.on('native_call_join', () => {
      throw 'no media server';
    });
    await expect(engine.connect(URL_OK, TOKEN)).rejects.toBe('no media server');
    expect(script.count('native_call_leave')).toBe(1);
    expect(engine.state).toMatchObject({
      connectionState: 'error',
      activeCallEngineKind: 'web',
      participants: [],
      lastDisconnectReason: null,
    });
  });

  it('leaves a native call before joining the next one', async () => {
    await connected();
    await engine.connect(URL_OK, TOKEN, { localParticipant: { identity: 'second' } });
    const order = script.shell
      .commandCalls()
      .map((c) => c.cmd)
      .filter((cmd) => cmd === 'native_call_join' || cmd === 'native_call_leave');
    expect(order).toEqual(['native_call_join', 'native_call_leave', 'native_call_join']);
    expect(engine.state.participants.map((p) => p.identity)).toEqual(['second']);
  });

  it('leaves at once a join that ends after a disconnect, and reports nothing of it', async () => {
    const finishJoin = script.holdJoin();
    const joining = engine.connect(URL_OK, TOKEN, { localParticipant: { identity: ME } });
    await settle();
    expect(engine.state.connectionState).toBe('connecting');
    await engine.disconnect();
    expect(engine.state.connectionState).toBe('closed');
    finishJoin();
    await expect(joining).resolves.toBeUndefined();
    expect(script.count('native_call_leave')).toBe(1);
    expect(engine.state).toMatchObject({
      connectionState: 'closed',
      participants: [],
      activeCallEngineKind: 'web',
    });
    await vi.advanceTimersByTimeAsync(5000);
    expect(script.count('native_call_drain_events')).toBe(0);
  });
});

describe('events and frames', () => {
  const video = (
    type: NativeCallEvent['type'],
    identity: string,
    source: NativeCallEvent['source'],
    trackSid: string | null,
    extra: Partial<NativeCallEvent> = {},
  ): NativeCallEvent => ({
    type,
    participantIdentity: identity,
    trackKind: 'video',
    source,
    trackSid,
    ...extra,
  });
  const frame = (identity: string, trackSid: string, source = 'camera') => ({
    trackSid,
    participantIdentity: identity,
    source,
    width: 2,
    height: 2,
    dataUrl: `data:image/png;base64,${trackSid}`,
  });
  const tick = () => vi.advanceTimersByTimeAsync(1000);

  it('applies a batch to new entries only: what an earlier batch published stays as it was', async () => {
    await connected();
    const OTHER = 'tenant_7_participant_c1_25';
    script.push(
      { type: 'participantConnected', participantIdentity: PEER, participantName: '乙' },
      { type: 'participantConnected', participantIdentity: OTHER, participantName: '丙' },
      { type: 'speakingChanged', participantIdentity: PEER, isSpeaking: true },
    );
    await tick();
    const before = engine.state.participants;
    const peerBefore = participant(PEER)!;
    expect(peerBefore).toMatchObject({ displayName: '乙', isSpeaking: true });
    script.push(
      { type: 'speakingChanged', participantIdentity: PEER, isSpeaking: false },
      video('trackSubscribed', PEER, 'camera', 'C1'),
      video('trackMuted', PEER, 'camera', 'C1'),
      { type: 'speakingChanged', participantIdentity: PEER, isSpeaking: true },
      { type: 'speakingChanged', participantIdentity: PEER, isSpeaking: false },
    );
    await tick();
    expect(participant(PEER)).toMatchObject({ isSpeaking: false, cameraEnabled: false });
    expect(participant(PEER)).not.toBe(peerBefore);
    expect(peerBefore).toMatchObject({ isSpeaking: true });
    expect(peerBefore.cameraEnabled).toBeUndefined();
    // an entry the batch did not touch is the same object, so its tile is not drawn again
    expect(participant(OTHER)).toBe(before.find((p) => p.identity === OTHER));
  });

  it('drops the frames of muted or departed tracks and shows them again once unmuted', async () => {
    await connected();
    script.push(
      { type: 'participantConnected', participantIdentity: PEER, participantName: '小林' },
      video('trackSubscribed', PEER, 'camera', 'TR_cam', { isMuted: true }),
      video('trackSubscribed', PEER, 'screen_share', 'TR_share'),
    );
    script.pushFrames(frame(PEER, 'TR_cam'), frame(PEER, 'TR_share', 'screen_share'));
    await tick();
    expect(engine.state.remoteVideoTracks.map((t) => [t.id, t.nativeFrameDataUrl])).toEqual([
      [`${PEER}:TR_share`, 'data:image/png;base64,TR_share'],
    ]);
    expect(participant(PEER)).toMatchObject({
      displayName: '小林',
      cameraEnabled: false,
      screenShareEnabled: true,
    });

    script.push(video('trackUnmuted', PEER, 'camera', 'TR_cam'));
    script.pushFrames(frame(PEER, 'TR_cam'));
    await tick();
    expect(engine.state.remoteVideoTracks.map((t) => t.id)).toEqual([
      `${PEER}:TR_share`,
      `${PEER}:TR_cam`,
    ]);
    expect(participant(PEER)?.cameraEnabled).toBe(true);

    script.push({ type: 'participantDisconnected', participantIdentity: PEER });
    script.pushFrames(frame(PEER, 'TR_cam'), frame(PEER, 'TR_share', 'screen_share'));
    await tick();
    expect(engine.state.remoteVideoTracks).toEqual([]);
    expect(participant(PEER)).toMatchObject({
      state: 'left',
      cameraEnabled: false,
      screenShareEnabled: false,
    });
  });

  it('gives an unsubscription of unknown source to the screen share of a participant without camera', async () => {
    await connected();
    script.push(video('trackSubscribed', PEER, 'screen_share', 'TR_share'));
    await tick();
    expect(participant(PEER)?.screenShareEnabled).toBe(true);
    script.push(video('trackUnsubscribed', PEER, 'unknown', null));
    await tick();
    expect(participant(PEER)?.screenShareEnabled).toBe(false);
    expect(engine.state.remoteVideoTracks).toEqual([]);
  });

  it('keeps polling after a failed drain', async () => {
    await connected();
    script.shell.on('native_call_drain_events', () => {
      throw 'busy';
    });
    await tick();
    script.shell.on('native_call_drain_events', () => [
      { type: 'speakingChanged', participantIdentity: ME, isSpeaking: true },
    ]);
    await tick();
    expect(participant(ME)?.isSpeaking).toBe(true);
    expect(engine.state.connectionState).toBe('connected');
  });

  it.each([
    [{ reason: 'client_initiated' }, 1],
    [{ error: 'signal closed: 502 bad gateway' }, 4],
    [{ reason: 'DUPLICATE_IDENTITY' }, 2],
    [{ error: 'lost' }, null],
  ])('closes the call on a disconnected event %j with reason code %s', async (detail, code) => {
    await connected();
    script.push({ type: 'disconnected', ...detail });
    await tick();
    expect(engine.state).toMatchObject({
      connectionState: 'closed',
      lastDisconnectReason: code,
      activeCallEngineKind: 'web',
      participants: [],
    });
    const drains = script.count('native_call_drain_events');
    await vi.advanceTimersByTimeAsync(3000);
    expect(script.count('native_call_drain_events')).toBe(drains);
  });
});

describe('reconnecting', () => {
  // The reconnect starts when a held drain answers halfway between two ticks, so that the
  // next answer can come at any chosen moment.
  async function reconnectingAt(): Promise<void> {
    await connected();
    const release = script.holdNextDrain();
    await vi.advanceTimersByTimeAsync(1000);
    script.push({ type: 'reconnecting' });
    await vi.advanceTimersByTimeAsync(500);
    release();
    await settle();
    expect(engine.state.connectionState).toBe('reconnecting');
  }

  it('keeps the call when it is back after 14999 ms', async () => {
    await reconnectingAt();
    await vi.advanceTimersByTimeAsync(14499);
    const release = script.holdNextDrain();
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(499);
    script.push({ type: 'reconnected' });
    release();
    await settle();
    expect(engine.state.connectionState).toBe('connected');
    await vi.advanceTimersByTimeAsync(20000);
    expect(engine.state.connectionState).toBe('connected');
    expect(script.count('native_call_leave')).toBe(0);
  });

  it('closes the call after 15000 ms', async () => {
    await reconnectingAt();
    await vi.advanceTimersByTimeAsync(14999);
    expect(engine.state.connectionState).toBe('reconnecting');
    await vi.advanceTimersByTimeAsync(1);
    expect(engine.state.connectionState).toBe('closed');
    expect(script.count('native_call_leave')).toBe(1);
  });
});

describe('media', () => {
  it('sends one change for two quick screen-share toggles', async () => {
    await connected();
    const first = engine.setScreenShareEnabled(true, { id: 'display:0', kind: 'display' });
    const second = engine.setScreenShareEnabled(false);
    expect(second).toBe(first);
    await first;
    expect(
      script.shell.commandCalls('native_call_set_screen_share_enabled').map((c) => c.args),
    ).toEqual([{ enabled: true, source: { id: 'display:0', kind: 'display' } }]);
    expect(participant(ME)?.screenShareEnabled).toBe(true);
  });

  it('sends audio device choices to the shell, outputs included', async () => {
    await connected();
    await engine.switchActiveDevice('audiooutput', 'spk-2');
    await engine.switchActiveDevice('audioinput', 'mic-2');
    expect(script.shell.commandCalls('native_call_set_audio_output_device')[0]?.args).toEqual({
      deviceId: 'spk-2',
    });
    expect(script.shell.commandCalls('native_call_set_audio_input_device')[0]?.args).toEqual({
      deviceId: 'mic-2',
    });
    expect(engine.state.selectedAudioDeviceIds).toEqual({
      audioinput: 'mic-2',
      audiooutput: 'spk-2',
    });
  });

  it('mutes and unmutes the local microphone through the shell', async () => {
    await connected();
    await engine.setMicrophoneEnabled(false);
    expect(participant(ME)?.microphoneEnabled).toBe(false);
    expect(script.shell.commandCalls('native_call_set_microphone_enabled')[0]?.args).toEqual({
      enabled: false,
    });
  });
});
