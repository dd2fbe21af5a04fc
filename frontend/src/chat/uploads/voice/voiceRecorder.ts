// One voice recording: the microphone opened with echo cancellation, noise suppression and gain
// control, recorded as MP4 audio where the page can, else WebM; the shown seconds tick every
// 200 ms and the recording stops by itself at 60 s.
import { createLogger } from '@/lib/logger';

const log = createLogger('VoiceRecorder');

export const VOICE_LIMITS = { maxMs: 60000, tickMs: 200, minMs: 1000, lastDataMs: 1500 };

// The sample rate is asked for (as an ideal, so any microphone still opens): WebKitGTK's recorder
// takes the track's rate for its encoder, and a track opened without one reports 0, a rate no
// encoder accepts, so the recording stays empty.
const MICROPHONE_CONSTRAINTS: MediaTrackConstraints = {
  echoCancellation: true,
  noiseSuppression: true,
  autoGainControl: true,
  sampleRate: 48000,
};

export interface VoiceRecording {
  blob: Blob;
  /** Whole seconds. */
  duration: number;
  mimeType: string;
}

export type VoiceStartFailure = 'unsupported' | 'denied' | 'noDevice' | 'busy' | 'failed';

export class VoiceStartError extends Error {
  constructor(
    readonly kind: VoiceStartFailure,
    detail: string,
  ) {
    super(detail);
    this.name = 'VoiceStartError';
  }
}

/** The kind of a failure to open the microphone, from its error name. */
export function startFailureOf(error: unknown): VoiceStartFailure {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === 'NotAllowedError' || name === 'PermissionDeniedError' || name === 'SecurityError')
    return 'denied';
  if (
    name === 'NotFoundError' ||
    name === 'DevicesNotFoundError' ||
    name === 'OverconstrainedError'
  )
    return 'noDevice';
  if (name === 'NotReadableError' || name === 'TrackStartError' || name === 'AbortError')
    return 'busy';
  return 'failed';
}

/** "audio/mp4" when the recorder takes it, else "audio/webm", else the recorder's own default. */
export function recordingTypeOf(isTypeSupported: (type: string) => boolean): string {
  if (isTypeSupported('audio/mp4')) return 'audio/mp4';
  if (isTypeSupported('audio/webm')) return 'audio/webm';
  return '';
}

export interface RecorderEnvironment {
  mediaDevices?: Pick<MediaDevices, 'getUserMedia'>;
  MediaRecorder?: typeof MediaRecorder;
  now(): number;
}

export const browserEnvironment = (): RecorderEnvironment => ({
  mediaDevices: typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined,
  MediaRecorder: typeof MediaRecorder !== 'undefined' ? MediaRecorder : undefined,
  now: () => Date.now(),
});

export type RecorderEvent =
  { kind: 'tick'; seconds: number } | { kind: 'limit'; result: VoiceRecording | null };

/** "m:ss" of whole seconds. */
export const clockOf = (seconds: number) =>
  `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;

export class VoiceRecorder {
  private recorder: MediaRecorder | null = null;
  private stream: MediaStream | null = null;
  private chunks: Blob[] = [];
  private startedAt = 0;
  private ticker: ReturnType<typeof setInterval> | null = null;
  private limit: ReturnType<typeof setTimeout> | null = null;
  private stopping: Promise<VoiceRecording | null> | null = null;

  constructor(
    private readonly onEvent: (event: RecorderEvent) => void,
    private readonly env: RecorderEnvironment = browserEnvironment(),
  ) {}

  async start(): Promise<void> {
    const { mediaDevices, MediaRecorder: Recorder } = this.env;
    if (!mediaDevices?.getUserMedia || !Recorder)
      throw new VoiceStartError('unsupported', 'no media devices or recorder');
    try {
      this.stream = await mediaDevices.getUserMedia({ audio: MICROPHONE_CONSTRAINTS });
    } catch (error) {
      throw new VoiceStartError(startFailureOf(error), String(error));
    }
    try {
      const mimeType = recordingTypeOf((type) => Recorder.isTypeSupported?.(type) ?? false);
      this.recorder = new Recorder(this.stream, mimeType ? { mimeType } : undefined);
      this.chunks = [];
      this.recorder.ondataavailable = (event) => {
        if (event.data.size > 0) this.chunks.push(event.data);
      };
      // chunks every second: a recorder that has nothing at the end still hands over what it had
      this.recorder.start(1000);
    } catch (error) {
      this.release();
      throw new VoiceStartError('failed', String(error));
    }
    this.startedAt = this.env.now();
    this.ticker = setInterval(
      () => this.onEvent({ kind: 'tick', seconds: Math.floor(this.elapsed() / 1000) }),
      VOICE_LIMITS.tickMs,
    );
    this.limit = setTimeout(() => {
      void this.stop().then((result) => this.onEvent({ kind: 'limit', result }));
    }, VOICE_LIMITS.maxMs);
  }

  private elapsed(): number {
    return Math.min(VOICE_LIMITS.maxMs, this.env.now() - this.startedAt);
  }

  /** The recording (round(elapsed / 1000) seconds), or null when it ran under a second. */
  stop(): Promise<VoiceRecording | null> {
    if (this.stopping) return this.stopping;
    const recorder = this.recorder;
    const elapsed = this.elapsed();
    const duration = Math.round(elapsed / 1000);
    this.clearTimers();
    this.stopping = new Promise<VoiceRecording | null>((resolve) => {
      if (!recorder || recorder.state === 'inactive') {
        this.release();
        resolve(null);
        return;
      }
      // the last data may come after the stop event: the result waits for both, or a moment
      let stopped = false;
      let settled = false;
      let grace: ReturnType<typeof setTimeout> | undefined;
      const settle = () => {
        if (settled) return;
        settled = true;
        clearTimeout(grace);
        const mimeType = recorder.mimeType || this.chunks[0]?.type || '';
        const blob = new Blob(this.chunks, mimeType ? { type: mimeType } : undefined);
        log.info('recording stopped', { chunks: this.chunks.length, bytes: blob.size, mimeType });
        this.release();
        resolve(elapsed < VOICE_LIMITS.minMs ? null : { blob, duration, mimeType });
      };
      recorder.ondataavailable = (event) => {
        if (event.data.size > 0) this.chunks.push(event.data);
        if (stopped) settle();
      };
      recorder.onstop = () => {
        stopped = true;
        if (this.chunks.length) settle();
        else grace = setTimeout(settle, VOICE_LIMITS.lastDataMs);
      };
      recorder.stop();
    });
    return this.stopping;
  }

  /** Drops the recording silently. */
  cancel(): void {
    this.clearTimers();
    const recorder = this.recorder;
    if (recorder && recorder.state !== 'inactive') {
      recorder.onstop = null;
      try {
        recorder.stop();
      } catch (error) {
        log.warn('recorder did not stop', String(error));
      }
    }
    this.release();
  }

  private clearTimers(): void {
    if (this.ticker) clearInterval(this.ticker);
    if (this.limit) clearTimeout(this.limit);
    this.ticker = null;
    this.limit = null;
  }

  private release(): void {
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
    this.recorder = null;
    this.chunks = [];
  }
}
