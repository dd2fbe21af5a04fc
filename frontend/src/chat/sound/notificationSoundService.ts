// Plays the message sounds: one audio element per sound, made on first use with preload "auto".
// `playMessageSound` drops a play within 800 ms of the last throttled play that succeeded;
// `previewSound` (the settings dialog) always plays.
import { createLogger } from '@/lib/logger';
import { soundById } from './notificationSounds';

const log = createLogger('NotificationSoundService');

export const MESSAGE_SOUND_THROTTLE_MS = 800;

export interface SoundServiceOptions {
  createAudio?: (src: string) => HTMLAudioElement;
  now?: () => number;
}

export function createNotificationSoundService(options: SoundServiceOptions = {}) {
  const createAudio =
    options.createAudio ??
    ((src: string) => {
      const audio = new Audio();
      audio.preload = 'auto';
      audio.src = src;
      return audio;
    });
  const now = options.now ?? Date.now;
  const elements = new Map<string, HTMLAudioElement>();
  let lastThrottled = Number.NEGATIVE_INFINITY;

  function element(id: string): HTMLAudioElement {
    const sound = soundById(id);
    let audio = elements.get(sound.id);
    if (!audio) {
      audio = createAudio(sound.source());
      audio.addEventListener('error', () => log.warn('預載前景鈴聲失敗', { id: sound.id }));
      try {
        audio.load();
      } catch (error) {
        log.warn('預載前景鈴聲失敗', {
          id: sound.id,
          error: String(error),
        });
      }
      elements.set(sound.id, audio);
    }
    return audio;
  }

  async function play(id: string): Promise<boolean> {
    try {
      const audio = element(id);
      audio.currentTime = 0;
      await audio.play();
      return true;
    } catch (error) {
      log.warn('播放前景鈴聲失敗', { id, error: String(error) });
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
