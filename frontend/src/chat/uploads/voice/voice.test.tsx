// Voice messages: the recorder's limits and start failures with a stand-in microphone (the test
// runner has none), and a recording sent from a chat window to the in-process dev platform.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { installChat, resetChatInstallForTests } from '../../chatStartup';
import { resetChatStores } from '../../roomList/scopeReset';
import { signedInSecretary } from '../../testSupport';
import { renderRoomWindow, roomWindowOf } from '../../windows/roomWindow.test-support';
import {
  VoiceRecorder,
  VoiceStartError,
  clockOf,
  recordingTypeOf,
  startFailureOf,
  type RecorderEnvironment,
  type RecorderEvent,
} from './voiceRecorder';
import { resetVoiceForTests, voiceDeps } from './voiceStore';

/** A microphone and recorder that record `bytes` of `type`; the clock is the test's. */
function environment(options: {
  type?: string;
  supported?: string[];
  clock: { now: number };
  refuse?: string;
  /** The recorder hands over no data at all. */
  silent?: boolean;
  /** The recorder hands over data of no bytes, after its stop event. */
  empty?: boolean;
}): RecorderEnvironment & { tracksStopped: () => number } {
  let stopped = 0;
  const supported = options.supported ?? ['audio/mp4', 'audio/webm'];
  class StandInRecorder {
    static isTypeSupported = (type: string) => supported.includes(type);
    state: RecordingState = 'inactive';
    mimeType: string;
    ondataavailable: ((event: { data: Blob }) => void) | null = null;
    onstop: (() => void) | null = null;
    constructor(_stream: MediaStream, init?: MediaRecorderOptions) {
      this.mimeType = init?.mimeType ?? options.type ?? '';
    }
    start() {
      this.state = 'recording';
    }
    stop() {
      this.state = 'inactive';
      if (!options.silent && !options.empty)
        this.ondataavailable?.({ data: new Blob(['voice bytes'], { type: this.mimeType }) });
      queueMicrotask(() => {
        this.onstop?.();
        if (options.empty) this.ondataavailable?.({ data: new Blob([], { type: this.mimeType }) });
      });
    }
  }
  const stream = { getTracks: () => [{ stop: () => (stopped += 1) }] } as unknown as MediaStream;
  return {
    mediaDevices: {
      getUserMedia: () =>
        options.refuse
          ? Promise.reject(Object.assign(new Error('refused'), { name: options.refuse }))
          : Promise.resolve(stream),
    },
    MediaRecorder: StandInRecorder as unknown as typeof MediaRecorder,
    now: () => options.clock.now,
    tracksStopped: () => stopped,
  };
}

describe('the voice recorder', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('drops a 0.6 s recording and closes the microphone', async () => {
    const clock = { now: 0 };
    const env = environment({ clock });
    const recorder = new VoiceRecorder(() => undefined, env);
    await recorder.start();
    clock.now = 600;
    const stopping = recorder.stop();
    await vi.runAllTimersAsync();
    expect(await stopping).toBeNull();
    expect(env.tracksStopped()).toBe(1);
  });

  it('waits a moment for data after the stop, and answers an empty recording as it is', async () => {
    const clock = { now: 0 };
    const recorder = new VoiceRecorder(() => undefined, environment({ clock, silent: true }));
    await recorder.start();
    clock.now = 3000;
    let result: unknown = 'pending';
    void recorder.stop().then((answer) => (result = answer));
    await vi.advanceTimersByTimeAsync(1000);
    expect(result).toBe('pending');
    await vi.advanceTimersByTimeAsync(600);
    expect(result).toMatchObject({ duration: 3, blob: { size: 0 } });
  });

  it('ticks whole seconds and stops by itself at 60 s with the recording waiting', async () => {
    const clock = { now: 0 };
    const events: RecorderEvent[] = [];
    const recorder = new VoiceRecorder((event) => events.push(event), environment({ clock }));
    await recorder.start();
    clock.now = 1500;
    await vi.advanceTimersByTimeAsync(200);
    clock.now = 60000;
    await vi.advanceTimersByTimeAsync(60000);
    expect(events).toContainEqual({ kind: 'tick', seconds: 1 });
    const limit = events.find((event) => event.kind === 'limit');
    expect(limit).toMatchObject({ result: { duration: 60, mimeType: 'audio/mp4' } });
  });

  it.each([
    ['NotAllowedError', 'denied'],
    ['SecurityError', 'denied'],
    ['NotFoundError', 'noDevice'],
    ['NotReadableError', 'busy'],
    ['TypeError', 'failed'],
  ])('a %s opening the microphone is a %s failure', async (name, kind) => {
    expect(startFailureOf({ name })).toBe(kind);
    const recorder = new VoiceRecorder(
      () => undefined,
      environment({ clock: { now: 0 }, refuse: name }),
    );
    await expect(recorder.start()).rejects.toMatchObject({ kind });
  });

  it('has no recorder without media devices, and picks MP4, then WebM, then the default', async () => {
    const recorder = new VoiceRecorder(() => undefined, { now: () => 0 });
    await expect(recorder.start()).rejects.toBeInstanceOf(VoiceStartError);
    expect(recordingTypeOf((type) => type === 'audio/webm')).toBe('audio/webm');
    expect(recordingTypeOf(() => true)).toBe('audio/mp4');
    expect(recordingTypeOf(() => false)).toBe('');
    expect([clockOf(0), clockOf(9), clockOf(60)]).toEqual(['0:00', '0:09', '1:00']);
  });
});

describe('voice messages from a chat window', { timeout: 40000 }, () => {
  const devPlatform = withDevPlatform();
  const ROOM = 'room-demo-members';
  let platform: DevPlatform;
  const clock = { now: 0 };
  const windowOf = () => roomWindowOf(ROOM);
  const composer = () => within(windowOf()).getByTestId('composer');
  const panel = () => within(composer()).getByTestId('voice-panel');

  beforeEach(async () => {
    platform = devPlatform();
    await signedInSecretary(platform);
    resetChatStores();
    resetChatInstallForTests();
    resetVoiceForTests();
    installChat();
    await control(platform, 'uploads', 'DELETE');
  }, 30000);
  afterEach(() => {
    delete voiceDeps.environment;
  });

  async function record(seconds: number) {
    fireEvent.click(within(composer()).getByRole('button', { name: '錄音' }));
    expect(await within(composer()).findByText('錄音中 0:00')).toBeTruthy();
    expect(within(composer()).queryByRole('textbox')).toBeNull();
    clock.now = seconds * 1000;
    fireEvent.click(within(composer()).getByRole('button', { name: '停止錄音' }));
  }

  it('sends a 2 s MP4 recording as a voice message with its duration', async () => {
    clock.now = 0;
    voiceDeps.environment = () => environment({ clock });
    await renderRoomWindow(ROOM);
    await record(2);
    expect(await within(composer()).findByText('錄音已完成 0:02')).toBeTruthy();
    fireEvent.click(within(panel()).getByRole('button', { name: '發送' }));
    await waitFor(() => expect(within(composer()).getByRole('textbox')).toBeTruthy());
    const [upload] = await control<
      Array<{ fileId: string; fileName: string; messageType: string; mimeType: string }>
    >(platform, 'uploads');
    expect(upload).toMatchObject({ messageType: 'Voice', mimeType: 'audio/mp4' });
    expect(upload!.fileName).toMatch(/^voice-\d+\.m4a$/);
    await waitFor(async () => expect(await requestsOf(platform, 'SendMessage')).toHaveLength(1));
    const [request] = (await requestsOf(platform, 'SendMessage')).map(
      (r) => r.variables!.request as { type: string; content: Record<string, unknown> },
    );
    expect(request).toMatchObject({
      type: 'Voice',
      content: { fileId: upload!.fileId, duration: 2 },
    });
  });

  it('keeps a WebM recording it cannot convert, with the failure shown, and cancels silently', async () => {
    clock.now = 0;
    voiceDeps.environment = () => environment({ clock, supported: ['audio/webm'] });
    await renderRoomWindow(ROOM);
    await record(3);
    fireEvent.click(
      await within(await within(composer()).findByTestId('voice-panel')).findByRole('button', {
        name: '發送',
      }),
    );
    expect(await screen.findByText('語音轉檔失敗，請重試')).toBeTruthy();
    expect(within(composer()).getByText('錄音已完成 0:03')).toBeTruthy();
    expect(await control<unknown[]>(platform, 'uploads')).toEqual([]);
    fireEvent.click(within(panel()).getByRole('button', { name: '取消' }));
    expect(within(composer()).getByRole('textbox')).toBeTruthy();
  });

  it('drops a recording under a second with "说话时间太短", an empty one as failed, and shows a refused microphone', async () => {
    clock.now = 0;
    voiceDeps.environment = () => environment({ clock });
    await renderRoomWindow(ROOM);
    await record(0.4);
    expect(await screen.findByText('说话时间太短')).toBeTruthy();
    expect(within(composer()).getByRole('textbox')).toBeTruthy();
    // a recorder that gives no audio is a failed recording, not a short one (its empty data
    // comes with the stop; waiting for data that never comes is the recorder's own test above)
    voiceDeps.environment = () => environment({ clock, empty: true });
    await record(2);
    expect(await screen.findByText('錄音啟動失敗，請稍後再試')).toBeTruthy();
    expect(within(composer()).getByRole('textbox')).toBeTruthy();
    voiceDeps.environment = () => environment({ clock, refuse: 'NotAllowedError' });
    fireEvent.click(within(composer()).getByRole('button', { name: '錄音' }));
    const alert = await within(composer()).findByRole('alert');
    expect(alert.textContent).toContain('麥克風權限被拒絕');
    expect(within(alert).getByRole('button', { name: '打開系統設定' })).toBeTruthy();
  });
});
