// The synthesised call tones: the incoming ring and the join and leave cues, each a short
// sequence of sine tones on an audio context from a factory (none when the page has none).

/** What the tones use of an audio context (an `AudioContext` or an `OfflineAudioContext`). */
export interface ToneAudioContext {
  readonly currentTime: number;
  readonly destination: AudioNode;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
  close?(): Promise<void>;
}

export type AudioContextFactory = () => ToneAudioContext | null;

/** One tone: frequency (Hz), offset and duration (s) and peak volume. */
export type Tone = readonly [frequency: number, offset: number, duration: number, volume: number];

export const RING_TONES: readonly Tone[] = [
  [880, 0, 0.1, 0.1],
  [740, 0.14, 0.1, 0.09],
  [660, 0.28, 0.12, 0.08],
  [880, 0.62, 0.1, 0.1],
  [740, 0.76, 0.1, 0.09],
  [660, 0.9, 0.16, 0.08],
];
export const JOIN_CUE: readonly Tone[] = [
  [523, 0, 0.07, 0.07],
  [659, 0.08, 0.07, 0.08],
  [880, 0.16, 0.12, 0.09],
];
export const LEAVE_CUE: readonly Tone[] = [
  [880, 0, 0.07, 0.08],
  [659, 0.08, 0.07, 0.075],
  [523, 0.16, 0.13, 0.07],
];

export const RING_REPEAT_MS = 2600;
export const CUE_CLOSE_MS = 500;
const FLOOR = 0.0001;
const ATTACK_S = 0.018;
const RELEASE_TAIL_S = 0.02;

/** Schedules the tones from the context's current time. */
export function scheduleTones(context: ToneAudioContext, tones: readonly Tone[]): void {
  const now = context.currentTime;
  for (const [frequency, offset, duration, volume] of tones) {
    const start = now + offset;
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = 'sine';
    oscillator.frequency.setValueAtTime(frequency, start);
    gain.gain.setValueAtTime(FLOOR, start);
    gain.gain.exponentialRampToValueAtTime(volume, start + ATTACK_S);
    gain.gain.exponentialRampToValueAtTime(FLOOR, start + duration);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start(start);
    oscillator.stop(start + duration + RELEASE_TAIL_S);
  }
}

type AudioContextClass = new () => ToneAudioContext;

/** The page's own audio contexts, or null when it has none. */
export const pageAudioContext: AudioContextFactory = () => {
  const scope = globalThis as unknown as {
    AudioContext?: AudioContextClass;
    webkitAudioContext?: AudioContextClass;
  };
  const Context = scope.AudioContext ?? scope.webkitAudioContext;
  return Context ? new Context() : null;
};

export interface CallTones {
  startRing(mode?: 'incoming'): void;
  stopRing(): void;
  playCue(cue: 'join' | 'leave'): void;
}

function closeQuietly(context: ToneAudioContext): void {
  try {
    void context.close?.().catch(() => undefined);
  } catch {
    // a context that cannot close is left to the page
  }
}

/** Tones on contexts from `factory`; every failure of the audio facility is silent. */
export function createCallTones(factory: AudioContextFactory = pageAudioContext): CallTones {
  let ring: { context: ToneAudioContext; timer: ReturnType<typeof setInterval> } | null = null;
  const safely = (run: () => void) => {
    try {
      run();
    } catch {
      // audio is a nicety: a failing facility plays nothing
    }
  };
  return {
    startRing() {
      if (ring) return;
      safely(() => {
        const context = factory();
        if (!context) return;
        scheduleTones(context, RING_TONES);
        const timer = setInterval(
          () => safely(() => scheduleTones(context, RING_TONES)),
          RING_REPEAT_MS,
        );
        ring = { context, timer };
      });
    },
    stopRing() {
      if (!ring) return;
      clearInterval(ring.timer);
      closeQuietly(ring.context);
      ring = null;
    },
    playCue(cue) {
      safely(() => {
        const context = factory();
        if (!context) return;
        scheduleTones(context, cue === 'join' ? JOIN_CUE : LEAVE_CUE);
        setTimeout(() => closeQuietly(context), CUE_CLOSE_MS);
      });
    },
  };
}

/** The page's tones, shared by the toast and the chat windows. */
export const callTones: CallTones = createCallTones();
