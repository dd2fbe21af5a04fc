import { describe, expect, it } from 'vitest';
import { createCallTones } from './callTones';
import { holdRing, releaseRing } from './ringHolds';
import { recordingFactory } from './testAudio';

describe('ring holds', () => {
  it('rings while anyone holds it, once, and stops with the last', () => {
    const { factory, made } = recordingFactory();
    const tones = createCallTones(factory);
    const toast = Symbol('toast');
    const banner = Symbol('banner');
    holdRing(tones, banner);
    holdRing(tones, toast);
    expect(made).toHaveLength(1);
    // the toast stands aside: the banner still rings
    releaseRing(tones, toast);
    releaseRing(tones, toast);
    expect(made[0]!.closed).toBe(false);
    releaseRing(tones, banner);
    expect(made[0]!.closed).toBe(true);
  });

  it('a holder that held nothing stops nothing', () => {
    const { factory, made } = recordingFactory();
    const tones = createCallTones(factory);
    holdRing(tones, Symbol('banner'));
    releaseRing(tones, Symbol('toast'));
    expect(made[0]!.closed).toBe(false);
  });
});
