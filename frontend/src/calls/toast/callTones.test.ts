// The call tones' audio graph: the ring's six tones repeating every 2600 ms on one context until
// stopped, the cues on a fresh context each, and silence when the page has no audio.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCallTones, JOIN_CUE, LEAVE_CUE, RING_TONES } from './callTones';
import { recordingFactory } from './testAudio';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('call tones', () => {
  it('rings at once and every 2600 ms on one context; a second start adds nothing; stop closes it', () => {
    const { factory, made } = recordingFactory();
    const tones = createCallTones(factory);
    tones.startRing('incoming');
    tones.startRing('incoming');
    expect(made).toHaveLength(1);
    const [context] = made;
    expect(context!.tones.map((tone) => [tone.frequency, tone.start])).toEqual(
      RING_TONES.map(([frequency, offset]) => [frequency, offset]),
    );
    context!.currentTime = 2.6;
    vi.advanceTimersByTime(2599);
    expect(context!.tones).toHaveLength(6);
    vi.advanceTimersByTime(1);
    expect(context!.tones).toHaveLength(12);
    expect(context!.tones[6]!.start).toBeCloseTo(2.6);
    tones.stopRing();
    expect(context!.closed).toBe(true);
    vi.advanceTimersByTime(10_000);
    expect(context!.tones).toHaveLength(12);
  });

  it('shapes each tone: 0.0001, up to its volume in 0.018 s, down at its end, stopped 0.02 s later', () => {
    const { factory, made } = recordingFactory();
    createCallTones(factory).startRing();
    const last = made[0]!.tones[5]!;
    expect(last.gain).toEqual([
      ['set', 0.0001, 0.9],
      ['ramp', 0.08, 0.918],
      ['ramp', 0.0001, 1.06],
    ]);
    expect(last.stop).toBeCloseTo(1.08);
  });

  it.each([
    ['join', JOIN_CUE],
    ['leave', LEAVE_CUE],
  ] as const)('plays the %s cue on a fresh context closed after 500 ms', (cue, expected) => {
    const { factory, made } = recordingFactory();
    const tones = createCallTones(factory);
    tones.playCue(cue);
    tones.playCue(cue);
    expect(made).toHaveLength(2);
    expect(made[0]!.tones.map((tone) => tone.frequency)).toEqual(
      expected.map(([frequency]) => frequency),
    );
    vi.advanceTimersByTime(499);
    expect(made[0]!.closed).toBe(false);
    vi.advanceTimersByTime(1);
    expect(made.every((context) => context.closed)).toBe(true);
  });

  it('stays silent without an audio facility or when it fails', () => {
    const none = createCallTones(() => null);
    expect(() => {
      none.startRing();
      none.playCue('join');
      none.stopRing();
    }).not.toThrow();
    const failing = createCallTones(() => {
      throw new Error('no audio device');
    });
    expect(() => {
      failing.startRing();
      failing.playCue('leave');
    }).not.toThrow();
  });
});
