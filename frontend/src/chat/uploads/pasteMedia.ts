// A paste into the composer: files on the clipboard go to the tray (other files are pointed to
// the attachment button); with no file the page can see, the shell's clipboard image is read.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { isDesktopShell, readImageClipboard } from '@/shell';
import { clipboardHintsImage, splitClipboardFiles } from './mediaIntake';
import { takeInFiles } from './pickMedia';

const log = createLogger('MediaPaste');
const text = (key: string) => translate(`chat:media.upload.${key}`);

export type PasteSource = Pick<DataTransfer, 'items' | 'files' | 'types'>;

function clipboardFiles(data: PasteSource): { files: File[]; unreadable: boolean } {
  const files: File[] = [];
  let unreadable = false;
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== 'file') continue;
    const file = item.getAsFile();
    if (file) files.push(file);
    else unreadable = true;
  }
  files.push(...Array.from(data.files ?? []));
  return { files, unreadable };
}

/**
 * Handles a paste for the room; answers true when it took files, so the caller keeps them out of
 * the text. The shell's clipboard image is read in the background.
 */
export function pasteIntoTray(
  roomId: string,
  data: PasteSource,
  now: number = Date.now(),
): boolean {
  const { files, unreadable } = clipboardFiles(data);
  if (unreadable) toast.error(text('unreadableImage'));
  if (files.length) {
    const { media, unsupportedImages, others } = splitClipboardFiles(files, now);
    if (unsupportedImages.length) toast.error(text('unsupportedImage'));
    if (others.length) toast.info(text('useAttachment'));
    if (media.length) void takeInFiles(roomId, media);
    return true;
  }
  if (unreadable || !isDesktopShell() || !clipboardHintsImage(Array.from(data.types ?? [])))
    return unreadable;
  readImageClipboard()
    .then((image) => (image ? takeInFiles(roomId, [image.file]) : undefined))
    .catch((error: unknown) => {
      log.warn('clipboard image not read', String(error));
      toast.error(text('unreadableImage'));
    });
  return false;
}
