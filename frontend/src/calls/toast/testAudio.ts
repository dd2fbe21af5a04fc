// An audio context for tests that keeps the graph it was given: each oscillator's frequency,
// start and stop, and its gain's automation, and whether the context was closed.
import type { AudioContextFactory, ToneAudioContext } from './callTones';

export interface RecordedTone {
  frequency: number;
  start: number;
  stop: number;
  gain: Array<[kind: 'set' | 'ramp', value: number, time: number]>;
}

export interface RecordingContext extends ToneAudioContext {
  tones: RecordedTone[];
  closed: boolean;
  currentTime: number;
}

function param(record: (value: number, time: number, kind: 'set' | 'ramp') => void) {
  return {
    setValueAtTime: (value: number, time: number) => record(value, time, 'set'),
    exponentialRampToValueAtTime: (value: number, time: number) => record(value, time, 'ramp'),
  };
}

export function recordingContext(): RecordingContext {
  const context = {
    tones: [] as RecordedTone[],
    closed: false,
    currentTime: 0,
    destination: {} as AudioNode,
    createOscillator() {
      const tone: RecordedTone = { frequency: 0, start: Number.NaN, stop: Number.NaN, gain: [] };
      let gainOf: RecordedTone['gain'] | null = null;
      return {
        type: 'sine',
        frequency: param((value) => {
          tone.frequency = value;
        }),
        connect(node: { gainEvents?: RecordedTone['gain'] }) {
          gainOf = node.gainEvents ?? null;
          if (gainOf) tone.gain = gainOf;
        },
        start(time: number) {
          tone.start = time;
          context.tones.push(tone);
        },
        stop(time: number) {
          tone.stop = time;
        },
      } as unknown as OscillatorNode;
    },
    createGain() {
      const gainEvents: RecordedTone['gain'] = [];
      return {
        gainEvents,
        gain: param((value, time, kind) => gainEvents.push([kind, value, time])),
        connect() {},
      } as unknown as GainNode;
    },
    close() {
      context.closed = true;
      return Promise.resolve();
    },
  };
  return context;
}

/** A factory that keeps every context it made. */
export function recordingFactory(): { factory: AudioContextFactory; made: RecordingContext[] } {
  const made: RecordingContext[] = [];
  return {
    made,
    factory: () => {
      const context = recordingContext();
      made.push(context);
      return context;
    },
  };
}
