// The message sound player: the 800 ms throttle, previews, failures, and where each sound
// plays from.
import { describe, expect, it } from 'vitest';
import { createNotificationSoundService } from './notificationSoundService';
import { NOTIFICATION_SOUNDS, soundById } from './notificationSounds';

function player(options: { failing?: Set<string> } = {}) {
  let clock = 1000;
  const plays: string[] = [];
  const made: string[] = [];
  const service = createNotificationSoundService({
    now: () => clock,
    createAudio: (src) => {
      made.push(src);
      const audio = document.createElement('audio');
      audio.load = () => undefined;
      audio.play = async () => {
        if (options.failing?.has(src)) throw new DOMException('not allowed', 'NotAllowedError');
        plays.push(src);
      };
      return audio;
    },
  });
  return { service, plays, made, advance: (ms: number) => (clock += ms) };
}

describe('the sound player', () => {
  it('plays one of three messages within 800 ms, the next one after', async () => {
    const { service, plays, advance } = player();
    const outcomes = [await service.playMessageSound('system-2')];
    advance(300);
    outcomes.push(await service.playMessageSound('system-2'));
    advance(499);
    outcomes.push(await service.playMessageSound('system-2'));
    advance(1);
    outcomes.push(await service.playMessageSound('system-2'));
    expect(outcomes).toEqual([true, false, false, true]);
    expect(plays).toHaveLength(2);
  });

  it('previews without the throttle and keeps one element per sound', async () => {
    const { service, plays, made } = player();
    await service.playMessageSound('system-4');
    expect(await service.previewSound('system-4')).toBe(true);
    expect(await service.previewSound('system-4')).toBe(true);
    expect(plays).toHaveLength(3);
    expect(made).toHaveLength(1);
  });

  it('a failed play answers false and does not hold the throttle', async () => {
    const failing = new Set([soundById('system-5').source()]);
    const { service, plays } = player({ failing });
    expect(await service.playMessageSound('system-5')).toBe(false);
    expect(await service.playMessageSound('system-6')).toBe(true);
    expect(plays).toEqual([soundById('system-6').source()]);
  });

  it('plays "system-1" for an unknown id', async () => {
    const { service, plays } = player();
    await service.previewSound('system-99');
    expect(plays).toEqual([soundById('system-1').source()]);
  });
});

describe('the sounds', () => {
  it('has ten labelled sounds; nine are files named by their number', () => {
    expect(NOTIFICATION_SOUNDS.map((s) => s.label)).toEqual(
      Array.from({ length: 10 }, (_, i) => `系統提示音效 ${i + 1}`),
    );
    const files = NOTIFICATION_SOUNDS.filter((s) => s.id !== 'system-8').map((s) =>
      s.source().replace(/^.*\//, ''),
    );
    expect(files).toEqual(
      ['01', '02', '03', '04', '05', '06', '07', '09', '010'].map((n) => `${n}_s.mp3`),
    );
  });

  it('plays "system-8" from a blob: URL holding MPEG audio', async () => {
    let blob: Blob | null = null;
    // jsdom has no object URLs; this one keeps the blob it is given
    Object.defineProperty(URL, 'createObjectURL', {
      configurable: true,
      value: (value: Blob) => {
        blob = value;
        return 'blob:app://localhost/system-8';
      },
    });
    expect(soundById('system-8').source()).toBe('blob:app://localhost/system-8');
    expect(blob!.type).toBe('audio/mpeg');
    const head = new Uint8Array(await blob!.arrayBuffer()).slice(0, 2);
    // an MPEG-1 Layer III frame header: 11 sync bits, then version 1, layer 3
    expect(head[0]).toBe(0xff);
    expect(head[1]! & 0xfe).toBe(0xfa);
  });
});
