// Plays the message sounds: one audio element per sound, made on first use with preload "auto".
// `playMessageSound` drops a play within 800 ms of the last throttled play that succeeded;
// `previewSound` (the settings dialog) always plays. A play that fails, or does not start within
// `PLAY_START_LIMIT_MS` (a media pipeline that stalls answers neither way), is logged, and the
// sound's element is let go so that the next play starts from a fresh one instead of the
// stuck one.
import { createLogger } from '@/lib/logger';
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

/** Stops an element that is let go, so its media pipeline ends. */
function release(audio: HTMLAudioElement): void {
  try {
    audio.pause();
    audio.removeAttribute('src');
    audio.load();
  } catch {
    // an element that cannot be stopped is left to the page
  }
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
  const elements = new Map<string, Promise<HTMLAudioElement>>();
  let lastThrottled = Number.NEGATIVE_INFINITY;

  async function made(id: string): Promise<HTMLAudioElement> {
    const audio = createAudio(await sourceOf(id));
    audio.addEventListener('error', () => log.warn('預載前景鈴聲失敗', { id }));
    audio.load();
    return audio;
  }

  function element(id: string): Promise<HTMLAudioElement> {
    let audio = elements.get(id);
    if (!audio) {
      audio = made(id);
      audio.catch((error: unknown) => {
        log.warn('預載前景鈴聲失敗', { id, error: String(error) });
        elements.delete(id);
      });
      elements.set(id, audio);
    }
    return audio;
  }

  async function play(id: string): Promise<boolean> {
    const sound = soundById(id).id;
    const current = element(sound);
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
      if (elements.get(sound) === current) {
        elements.delete(sound);
        void current.then(release, () => undefined);
      }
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
