// The message sound player: the 800 ms throttle, previews, failures, and where each sound
// plays from.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createNotificationSoundService } from './notificationSoundService';
import { NOTIFICATION_SOUNDS, playableUrl, soundById } from './notificationSounds';

function player(options: { failing?: Set<string>; stalling?: Set<string> } = {}) {
  let clock = 1000;
  const plays: string[] = [];
  const made: string[] = [];
  const elements: HTMLAudioElement[] = [];
  const paused: HTMLAudioElement[] = [];
  const timers = new Set<() => void>();
  const service = createNotificationSoundService({
    now: () => clock,
    sourceOf: async (id) => `sound:${id}`,
    // the start limit elapses when the test says so
    setTimer: (run) => {
      timers.add(run);
      return () => timers.delete(run);
    },
    createAudio: (src) => {
      const element = made.push(src);
      const audio = document.createElement('audio');
      audio.setAttribute('src', src);
      elements.push(audio);
      audio.load = () => undefined;
      audio.pause = () => void paused.push(audio);
      // a stalled element is still starting: no data yet, its source loading
      if (options.stalling?.has(src) && element === 1) {
        Object.defineProperty(audio, 'readyState', { value: HTMLMediaElement.HAVE_NOTHING });
        Object.defineProperty(audio, 'networkState', { value: HTMLMediaElement.NETWORK_LOADING });
      }
      audio.play = async () => {
        if (options.failing?.delete(src)) throw new DOMException('not allowed', 'NotAllowedError');
        // a stalled element never answers; only the first element of the sound stalls
        if (options.stalling?.has(src) && element === 1) return new Promise<void>(() => undefined);
        plays.push(`${src}#${element}`);
      };
      return audio;
    },
  });
  const elapse = () => {
    for (const run of [...timers]) run();
    timers.clear();
  };
  const advance = (ms: number) => (clock += ms);
  return { service, plays, made, elements, paused, advance, elapse, timers };
}

/** jsdom has no object URLs: this one records the blobs it is given. */
function objectUrls(): Blob[] {
  const blobs: Blob[] = [];
  Object.defineProperty(URL, 'createObjectURL', {
    configurable: true,
    value: (blob: Blob) => {
      blobs.push(blob);
      return `blob:app://localhost/${blobs.length}`;
    },
  });
  return blobs;
}

const header = async (blob: Blob) => [...new Uint8Array(await blob.arrayBuffer()).slice(0, 2)];

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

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

  it('previews without the throttle, each play on an element of its own', async () => {
    const { service, plays, made } = player();
    await service.playMessageSound('system-4');
    expect(await service.previewSound('system-4')).toBe(true);
    expect(await service.previewSound('system-4')).toBe(true);
    expect(made).toEqual(['sound:system-4', 'sound:system-4', 'sound:system-4']);
    expect(plays).toEqual(['sound:system-4#1', 'sound:system-4#2', 'sound:system-4#3']);
  });

  it('lets an element go once its sound has ended', async () => {
    const { service, elements } = player();
    await service.playMessageSound('system-3');
    const [audio] = elements;
    expect(audio!.getAttribute('src')).toBe('sound:system-3');
    audio!.dispatchEvent(new Event('ended'));
    expect(audio!.hasAttribute('src')).toBe(false);
  });

  it('a failed play answers false, is logged and does not hold the throttle', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { service, plays } = player({ failing: new Set(['sound:system-5']) });
    expect(await service.playMessageSound('system-5')).toBe(false);
    expect(await service.playMessageSound('system-6')).toBe(true);
    expect(plays).toEqual(['sound:system-6#2']);
    expect(warn.mock.calls.map((call) => call.join(' ')).join('\n')).toContain('播放前景鈴聲失敗');
    // the failed element is let go: the next play of that sound starts from a fresh one
    expect(await service.previewSound('system-5')).toBe(true);
    expect(plays.at(-1)).toBe('sound:system-5#3');
  });

  it('a play that never starts is logged once its limit passes, and the next play uses a fresh element', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { service, plays, made, elements, paused, elapse, timers } = player({
      stalling: new Set(['sound:system-2']),
    });
    const stalled = service.previewSound('system-2');
    await vi.waitFor(() => expect(timers.size).toBe(1));
    elapse();
    expect(await stalled).toBe(false);
    expect(warn.mock.calls.map((call) => call.join(' ')).join('\n')).toContain('播放前景鈴聲失敗');
    expect(await service.previewSound('system-2')).toBe(true);
    expect(made).toEqual(['sound:system-2', 'sound:system-2']);
    expect(plays).toEqual(['sound:system-2#2']);
    // the stalled element is not torn down while it is still starting; it is once it has data
    const [late] = elements;
    expect(late!.getAttribute('src')).toBe('sound:system-2');
    late!.dispatchEvent(new Event('loadeddata'));
    expect(late!.hasAttribute('src')).toBe(false);
    expect(paused).toEqual([late]);
  });

  it('plays "system-1" for an unknown id', async () => {
    const { service, plays } = player();
    await service.previewSound('system-99');
    expect(plays).toEqual(['sound:system-1#1']);
  });
});

describe('the sounds', () => {
  it('has ten labelled sounds; nine are files named by their number', () => {
    expect(NOTIFICATION_SOUNDS.map((s) => s.label)).toEqual(
      Array.from({ length: 10 }, (_, i) => `系統提示音效 ${i + 1}`),
    );
    const files = NOTIFICATION_SOUNDS.filter((s) => s.asset).map((s) =>
      s.asset!.replace(/^.*\//, ''),
    );
    expect(files).toEqual(
      ['01', '02', '03', '04', '05', '06', '07', '09', '010'].map((n) => `${n}_s.mp3`),
    );
  });

  // an MPEG-1 Layer III frame header: 11 sync bits, then version 1, layer 3
  const isMpegFrame = ([a, b]: number[]) => a === 0xff && (b! & 0xfe) === 0xfa;

  it('plays "system-8" from a blob: URL holding MPEG audio', async () => {
    const blobs = objectUrls();
    expect(await playableUrl(soundById('system-8'))).toMatch(/^blob:/);
    expect(blobs[0]!.type).toBe('audio/mpeg');
    expect(isMpegFrame(await header(blobs[0]!))).toBe(true);
  });

  it('plays a file through a blob: URL of its fetched bytes, fetched once', async () => {
    const blobs = objectUrls();
    const fetches: string[] = [];
    vi.stubGlobal('fetch', async (url: string) => {
      fetches.push(url);
      return new Response(new Uint8Array([0xff, 0xfb, 0x90, 0x00]), { status: 200 });
    });
    const sound = soundById('system-3');
    const first = await playableUrl(sound);
    expect(await playableUrl(sound)).toBe(first);
    expect(fetches).toEqual([sound.asset]);
    expect(blobs[0]!.type).toBe('audio/mpeg');
    expect(isMpegFrame(await header(blobs[0]!))).toBe(true);
  });

  it('fetches again after a failed fetch', async () => {
    objectUrls();
    let status = 404;
    vi.stubGlobal('fetch', async () => new Response(new Uint8Array([0xff, 0xfb]), { status }));
    const sound = soundById('system-9');
    await expect(playableUrl(sound)).rejects.toThrow(/404/);
    status = 200;
    expect(await playableUrl(sound)).toMatch(/^blob:/);
  });
});
