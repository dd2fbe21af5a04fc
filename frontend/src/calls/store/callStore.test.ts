// The call store's status through a start, a join, a failure and a local end.
import { beforeEach, describe, expect, it } from 'vitest';
import type { CallSession } from '../callTypes';
import { resetCallStoreForTests, useCallStore } from './callStore';

const session = (callId: string): CallSession => ({
  callId,
  roomId: 'room',
  roomName: callId,
  livekitUrl: 'wss://m',
  token: { token: 't' },
  participant: { identity: callId },
  capabilities: {
    canPublishAudio: true,
    canPublishVideo: true,
    canShareScreen: true,
    canEndCall: true,
  },
});

function deferred() {
  let resolve!: (value: CallSession) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<CallSession>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

beforeEach(() => resetCallStoreForTests());

describe('call store', () => {
  it('start: creating while the join function runs (asked for audio and video), then joining, then active', async () => {
    const pending = deferred();
    let asked: unknown;
    const started = useCallStore.getState().startOrJoinCall(
      (args) => {
        asked = args;
        return pending.promise;
      },
      { roomId: 'room' },
    );
    expect(useCallStore.getState().businessStatus).toBe('creating');
    expect(asked).toEqual({ roomId: 'room', joinMode: 'audio_video' });
    pending.resolve(session('c1'));
    expect((await started).callId).toBe('c1');
    expect(useCallStore.getState().businessStatus).toBe('joining');
    expect(useCallStore.getState().activeCall).toBeNull();
    useCallStore.getState().setActiveCall(session('c1'));
    expect(useCallStore.getState()).toMatchObject({
      businessStatus: 'active',
      activeCall: { callId: 'c1' },
    });
  });

  it('join: joining throughout, its arguments as given; a failure sets failed and rethrows', async () => {
    const pending = deferred();
    let asked: unknown;
    const joined = useCallStore.getState().joinExistingCall(
      (args) => {
        asked = args;
        return pending.promise;
      },
      { callSessionId: 'c2' },
    );
    expect(useCallStore.getState().businessStatus).toBe('joining');
    expect(asked).toEqual({ callSessionId: 'c2' });
    pending.reject(new Error('JoinCall 失敗'));
    await expect(joined).rejects.toThrow('JoinCall 失敗');
    expect(useCallStore.getState().businessStatus).toBe('failed');
    await expect(
      useCallStore.getState().startOrJoinCall(() => Promise.reject(new Error('x')), {}),
    ).rejects.toThrow('x');
    expect(useCallStore.getState().businessStatus).toBe('failed');
  });

  it('a local end forgets the call and remembers its id; an end without a call keeps the last id', () => {
    useCallStore.getState().setActiveCall(session('c3'));
    useCallStore.getState().endLocalCall();
    expect(useCallStore.getState()).toMatchObject({
      activeCall: null,
      businessStatus: 'ended',
      lastEndedCallId: 'c3',
    });
    useCallStore.getState().endLocalCall();
    expect(useCallStore.getState().lastEndedCallId).toBe('c3');
  });
});
