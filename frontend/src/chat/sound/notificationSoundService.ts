// Plays the message sounds. `playMessageSound` drops a play within 800 ms of the last throttled
// play that succeeded; `previewSound` (the settings dialog) always plays. Every play starts on an
// element of its own, made from the sound's URL (its bytes are read once) and let go once it has
// ended: WebKitGTK's media player, rewound and played again, now and then answers the play and
// sends nothing to the sound server, after which the element stays silent for good. A play that
// fails, or does not start within `PLAY_START_LIMIT_MS` (a media pipeline that stalls answers
// neither way), is logged; its element is let go as every other one is (`releaseMediaElement`:
// at once when that is safe, else once it has started or failed).
import { createLogger } from '@/lib/logger';
import { releaseMediaElement } from '@/lib/mediaElements';
import { playableUrl, soundById } from './notificationSounds';

const log = createLogger('NotificationSoundService');

export const MESSAGE_SOUND_THROTTLE_MS = 800;
export const PLAY_START_LIMIT_MS = 5000;

export interface SoundServiceOptions {
  createAudio?: (src: string) => HTMLAudioElement;
  /** The URL a sound plays from. */
  sourceOf?: (id: string) => Promise<string>;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => () => void;
}

const pageTimer = (run: () => void, ms: number) => {
  const timer = setTimeout(run, ms);
  return () => clearTimeout(timer);
};

/** `work`, or a rejection once `ms` have passed without an answer. */
function within<T>(
  work: Promise<T>,
  ms: number,
  setTimer: NonNullable<SoundServiceOptions['setTimer']>,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const cancel = setTimer(() => reject(new Error(`not started within ${ms} ms`)), ms);
    work.then(
      (value) => {
        cancel();
        resolve(value);
      },
      (error: unknown) => {
        cancel();
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

function pageAudio(src: string): HTMLAudioElement {
  const audio = new Audio();
  audio.preload = 'auto';
  audio.src = src;
  return audio;
}

export function createNotificationSoundService(options: SoundServiceOptions = {}) {
  const createAudio = options.createAudio ?? pageAudio;
  const sourceOf = options.sourceOf ?? ((id: string) => playableUrl(soundById(id)));
  const now = options.now ?? Date.now;
  const setTimer = options.setTimer ?? pageTimer;
  let lastThrottled = Number.NEGATIVE_INFINITY;

  async function made(id: string): Promise<HTMLAudioElement> {
    let src: string;
    try {
      src = await sourceOf(id);
    } catch (error) {
      log.warn('預載前景鈴聲失敗', { id, error: String(error) });
      throw error;
    }
    const audio = createAudio(src);
    audio.addEventListener('error', () => log.warn('預載前景鈴聲失敗', { id }));
    audio.addEventListener('ended', () => releaseMediaElement(audio), { once: true });
    audio.load();
    return audio;
  }

  async function play(id: string): Promise<boolean> {
    const sound = soundById(id).id;
    const current = made(sound);
    try {
      await within(
        current.then((audio) => {
          audio.currentTime = 0;
          return audio.play();
        }),
        PLAY_START_LIMIT_MS,
        setTimer,
      );
      return true;
    } catch (error) {
      log.warn('播放前景鈴聲失敗', { id: sound, error: String(error) });
      void current.then(releaseMediaElement, () => undefined);
      return false;
    }
  }

  return {
    /** Throttled: answers false when dropped or when the play failed. */
    async playMessageSound(id: string): Promise<boolean> {
      const at = now();
      if (at - lastThrottled < MESSAGE_SOUND_THROTTLE_MS) return false;
      const previous = lastThrottled;
      lastThrottled = at;
      const played = await play(id);
      if (!played && lastThrottled === at) lastThrottled = previous;
      return played;
    },
    previewSound: (id: string) => play(id),
  };
}

export type NotificationSoundService = ReturnType<typeof createNotificationSoundService>;

let shared: NotificationSoundService | null = null;

export function notificationSoundService(): NotificationSoundService {
  shared ??= createNotificationSoundService();
  return shared;
}

export function setNotificationSoundServiceForTests(next: NotificationSoundService | null): void {
  shared = next;
}
