// The ten message sounds: id, label and where each plays from. Nine are files the build hashes
// ("01_s-<hash>.mp3" ...); "system-8" lives in the page. Every one plays through a blob: URL.
import sound01 from './assets/01_s.mp3?url';
import sound02 from './assets/02_s.mp3?url';
import sound03 from './assets/03_s.mp3?url';
import sound04 from './assets/04_s.mp3?url';
import sound05 from './assets/05_s.mp3?url';
import sound06 from './assets/06_s.mp3?url';
import sound07 from './assets/07_s.mp3?url';
import sound09 from './assets/09_s.mp3?url';
import sound010 from './assets/010_s.mp3?url';
import { SYSTEM_8_MP3_BASE64 } from './system8Sound';

export interface NotificationSound {
  id: string;
  label: string;
  /** The built file it plays from; none for the sound kept in the page. */
  asset?: string;
  /** The sound's bytes (MPEG audio). */
  bytes(): Promise<Blob>;
}

const mpeg = (data: BlobPart) => new Blob([data], { type: 'audio/mpeg' });

async function fetched(url: string): Promise<Blob> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`sound ${url}: status ${response.status}`);
  return mpeg(await response.arrayBuffer());
}

const file = (id: number, url: string): NotificationSound => ({
  id: `system-${id}`,
  label: `系統提示音效 ${id}`,
  asset: url,
  bytes: () => fetched(url),
});

const system8: NotificationSound = {
  id: 'system-8',
  label: '系統提示音效 8',
  bytes: async () => mpeg(Uint8Array.from(atob(SYSTEM_8_MP3_BASE64), (c) => c.charCodeAt(0))),
};

export const NOTIFICATION_SOUNDS: readonly NotificationSound[] = [
  file(1, sound01),
  file(2, sound02),
  file(3, sound03),
  file(4, sound04),
  file(5, sound05),
  file(6, sound06),
  file(7, sound07),
  system8,
  file(9, sound09),
  file(10, sound010),
];

/** The sound of an id; an unknown id is "system-1". */
export function soundById(id: string): NotificationSound {
  return NOTIFICATION_SOUNDS.find((sound) => sound.id === id) ?? NOTIFICATION_SOUNDS[0]!;
}

const playable = new Map<string, Promise<string>>();

/**
 * A blob: URL of the sound, made once. The page's media player reads blob: URLs (the page policy
 * allows them); the application's own asset scheme it does not play from.
 */
export function playableUrl(sound: NotificationSound): Promise<string> {
  let url = playable.get(sound.id);
  if (!url) {
    url = sound.bytes().then((blob) => URL.createObjectURL(blob));
    url.catch(() => playable.delete(sound.id));
    playable.set(sound.id, url);
  }
  return url;
}
