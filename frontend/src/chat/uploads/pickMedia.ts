// Bringing images and videos into a composer's tray: the system dialog inside the shell (the
// page's file input when that path fails or outside the shell), and the intake every chosen or
// pasted file goes through.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { base64ToBlob } from '@/lib/base64';
import { createLogger } from '@/lib/logger';
import { isDesktopShell, openFileDialogPaths, readMediaFileForUpload } from '@/shell';
import {
  IMAGE_EXTENSIONS,
  MAX_MEDIA_BYTES,
  MAX_PICK_BYTES,
  VIDEO_EXTENSIONS,
  takeInMedia,
} from './mediaIntake';
import {
  addPendingMedia,
  freeMediaSlots,
  pendingAttachmentId,
  setPendingPoster,
  startReading,
  type PendingAttachment,
} from './pendingMedia';
import { POSTER_LIMITS, sharedPosterOf } from './videoPoster';

const log = createLogger('MediaPicker');
const text = (key: string) => translate(`chat:media.upload.${key}`);

/** How the page tells a readable image; tests give their own. */
export const intakeDeps = {
  decodable: async (file: Blob): Promise<boolean> => {
    try {
      const bitmap = await createImageBitmap(file);
      bitmap.close();
      return true;
    } catch {
      return false;
    }
  },
  poster: (file: Blob) => sharedPosterOf(file, POSTER_LIMITS.pickingMs),
};

/** Takes chosen or pasted files into the room's tray; answers the attachments kept. */
export async function takeInFiles(
  roomId: string,
  files: readonly File[],
  source: PendingAttachment['source'] = 'upload',
): Promise<PendingAttachment[]> {
  const { accepted, notices } = takeInMedia(files, freeMediaSlots(roomId), {
    tooMany: text('tooMany'),
    tooLargeSuffix: text('tooLargeSuffix'),
    totalTooLarge: text('totalTooLarge'),
  });
  notices.forEach((notice) => toast.error(notice));
  if (!accepted.length) return [];
  const done = startReading(roomId, accepted.length);
  let kept: PendingAttachment[];
  try {
    const readable = await Promise.all(
      accepted.map(async (entry) =>
        entry.kind === 'image' && !(await intakeDeps.decodable(entry.file)) ? null : entry,
      ),
    );
    if (readable.includes(null)) toast.error(text('unreadableImage'));
    const attachments = readable
      .filter((entry) => entry !== null)
      .map(({ file, kind }): PendingAttachment => ({
        id: pendingAttachmentId(),
        name: file.name,
        url: URL.createObjectURL(file),
        type: kind,
        source,
        file,
      }));
    done();
    kept = addPendingMedia(roomId, attachments);
  } finally {
    done();
  }
  for (const attachment of kept) {
    if (attachment.type !== 'video' || !attachment.file) continue;
    void intakeDeps.poster(attachment.file).then((poster) => {
      if (poster) setPendingPoster(roomId, attachment.id, poster);
    });
  }
  return kept;
}

class PickFailure extends Error {}

async function readChosenPaths(roomId: string, paths: readonly string[]): Promise<File[]> {
  const chosen = paths.slice(0, Math.max(0, freeMediaSlots(roomId)));
  const done = startReading(roomId, chosen.length);
  try {
    const files: File[] = [];
    let total = 0;
    for (const path of chosen) {
      const answer = await readMediaFileForUpload(path);
      if (answer.status !== 'ok') throw new PickFailure('');
      const { file } = answer;
      if (file.size > MAX_MEDIA_BYTES) throw new PickFailure(text('dialogFileTooLarge'));
      total += file.size;
      if (total > MAX_PICK_BYTES) throw new PickFailure(text('dialogTotalTooLarge'));
      files.push(
        new File([base64ToBlob(file.base64, file.mimeType)], file.name, { type: file.mimeType }),
      );
    }
    return files;
  } finally {
    done();
  }
}

/**
 * The media button: the system dialog inside the shell, its files read through the shell; any
 * failure there, and a page outside the shell, opens the page's own file input instead.
 */
export async function pickMedia(roomId: string, openFileInput: () => void): Promise<void> {
  if (freeMediaSlots(roomId) <= 0) {
    toast.error(text('tooMany'));
    return;
  }
  if (!isDesktopShell()) {
    openFileInput();
    return;
  }
  try {
    const paths = await openFileDialogPaths({
      filters: [
        { name: text('filterAll'), extensions: [...IMAGE_EXTENSIONS, ...VIDEO_EXTENSIONS] },
        { name: text('filterImages'), extensions: IMAGE_EXTENSIONS },
        { name: text('filterVideos'), extensions: VIDEO_EXTENSIONS },
      ],
    });
    if (!paths) return;
    await takeInFiles(roomId, await readChosenPaths(roomId, paths));
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    log.warn('system dialog path failed, using the file input', message);
    if (error instanceof PickFailure && message) toast.error(message);
    openFileInput();
  }
}
