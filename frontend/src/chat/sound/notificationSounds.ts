// The ten message sounds: id, label and where each plays from. Nine are files the build hashes
// ("01_s-<hash>.mp3" ...); "system-8" lives in the page and plays through a blob: URL.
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
  /** The URL to play, made on first use. */
  source(): string;
}

let system8Url: string | null = null;

/** The embedded sound as a blob: URL (the page's media policy allows blob:, not data:). */
function system8Source(): string {
  if (system8Url) return system8Url;
  const bytes = Uint8Array.from(atob(SYSTEM_8_MP3_BASE64), (c) => c.charCodeAt(0));
  system8Url = URL.createObjectURL(new Blob([bytes], { type: 'audio/mpeg' }));
  return system8Url;
}

const file = (id: number, url: string): NotificationSound => ({
  id: `system-${id}`,
  label: `系統提示音效 ${id}`,
  source: () => url,
});

export const NOTIFICATION_SOUNDS: readonly NotificationSound[] = [
  file(1, sound01),
  file(2, sound02),
  file(3, sound03),
  file(4, sound04),
  file(5, sound05),
  file(6, sound06),
  file(7, sound07),
  { id: 'system-8', label: '系統提示音效 8', source: system8Source },
  file(9, sound09),
  file(10, sound010),
];

/** The sound of an id; an unknown id is "system-1". */
export function soundById(id: string): NotificationSound {
  return NOTIFICATION_SOUNDS.find((sound) => sound.id === id) ?? NOTIFICATION_SOUNDS[0]!;
}
