// Sending images, videos and files: each becomes an upload task whose body prepares the file,
// uploads it with progress and sends the message under the task's key.
import { toast } from 'sonner';
import { uploadMessageFile, type UploadedFileDescription } from '@/api/rest/messageUpload';
import { translate } from '@/i18n';
import type { SendInput } from '../chatMappers';
import type { ChatMessage, MessageAttachment } from '../chatTypes';
import { dropRoomMessage } from '../stores/roomMessagesStore';
import { TakeoverConfirmationRequiredError } from '../sending/sendErrors';
import { sendTagOf } from '../sending/sendTag';
import { askForTakeover } from '../sending/takeoverPrompt';
import { browserImageCodec, prepareImageUpload } from './imagePrepare';
import { addPendingMedia, type PendingAttachment } from './pendingMedia';
import {
  DEFAULT_FILE_TYPE,
  enqueueUploadTask,
  isAbortError,
  markUploadTaskSending,
  setUploadTaskDimensions,
  updateUploadTaskProgress,
  uploadTaskKey,
  type UploadBody,
  type UploadKind,
  type UploadSize,
} from './uploadTasks';
import { POSTER_LIMITS, sharedPosterOf } from './videoPoster';

/** How a message goes out: the composer's sender (the embedding page's own in task rooms). */
export type MediaSender = (input: SendInput) => Promise<ChatMessage | boolean | null>;

const text = (key: string) => translate(`chat:media.upload.${key}`);
const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');
const positive = (value: number | undefined) =>
  value !== undefined && Number.isFinite(value) && value > 0 ? value : undefined;

/** How images are decoded and re-encoded; the page's own canvas unless a test gives another. */
export const uploadDeps = { imageCodec: browserImageCodec };

const MESSAGE_TYPES: Record<UploadKind, string> = { image: 'Image', video: 'Video', file: 'File' };

interface UploadJob {
  key: string;
  roomId: string;
  kind: UploadKind;
  file: File;
  name: string;
  previewUrl?: string;
}

async function uploadWithProgress(
  job: UploadJob,
  file: File,
  run: number,
  signal: AbortSignal,
): Promise<UploadedFileDescription> {
  try {
    return await uploadMessageFile({
      file,
      fileName: file.name || job.name,
      messageType: MESSAGE_TYPES[job.kind],
      signal,
      onProgress: (percent) =>
        updateUploadTaskProgress(job.key, run, (percent / 100) * file.size, file.size),
    });
  } catch (error) {
    if (!isAbortError(error)) toast.error(messageOf(error) || text('uploadFailed'));
    throw error;
  }
}

function attachmentOf(
  job: UploadJob,
  uploaded: UploadedFileDescription,
  file: File,
  prepared: UploadSize,
): MessageAttachment {
  const attachment: MessageAttachment = {
    fileId: uploaded.fileId,
    fileKey: uploaded.fileKey,
    bucketName: uploaded.bucketName,
    fileName: uploaded.fileName || file.name || job.name,
    fileUrl: uploaded.fileUrl,
    fileSize: uploaded.fileSize ?? file.size,
    mimeType: uploaded.mimeType || file.type || (job.kind === 'file' ? DEFAULT_FILE_TYPE : ''),
  };
  if (job.kind === 'file') return dropEmpty(attachment);
  attachment.thumbnailUrl = uploaded.thumbnailUrl;
  attachment.localPreviewUrl = job.previewUrl;
  const width = positive(uploaded.width);
  const height = positive(uploaded.height);
  if (width && height) {
    attachment.width = width;
    attachment.height = height;
  } else if (prepared.width && prepared.height) {
    attachment.width = prepared.width;
    attachment.height = prepared.height;
  }
  if (job.kind === 'video' && positive(uploaded.duration)) attachment.duration = uploaded.duration;
  return dropEmpty(attachment);
}

function dropEmpty(attachment: MessageAttachment): MessageAttachment {
  for (const [field, value] of Object.entries(attachment))
    if (value === undefined || value === '') delete attachment[field as keyof MessageAttachment];
  return attachment;
}

/** The send, asking for a takeover once when the room belongs to someone else. */
export async function sendTakingOver(input: SendInput, send: MediaSender) {
  try {
    return await send(input);
  } catch (error) {
    if (error instanceof TakeoverConfirmationRequiredError) {
      if (await askForTakeover(error)) return send(input);
      throw new Error(text('sendFailed'));
    }
    throw error;
  }
}

const failedSend = (answer: ChatMessage | boolean | null) =>
  answer === false || answer === null || (typeof answer === 'object' && answer.status === 'failed');

function bodyOf(job: UploadJob, send: MediaSender): UploadBody {
  return async ({ run, signal }) => {
    let file = job.file;
    let prepared: UploadSize = {};
    if (job.kind === 'image') {
      const image = await prepareImageUpload(
        job.file,
        text('compressFailed'),
        uploadDeps.imageCodec,
      );
      file = image.file;
      prepared = { width: image.width, height: image.height };
      setUploadTaskDimensions(job.key, prepared, run);
    }
    const uploaded = await uploadWithProgress(job, file, run, signal);
    if (!markUploadTaskSending(job.key, { width: uploaded.width, height: uploaded.height }, run))
      return;
    const input: SendInput = {
      id: job.key,
      roomId: job.roomId,
      type: job.kind,
      attachment: attachmentOf(job, uploaded, file, prepared),
    };
    const tag = sendTagOf(job.roomId);
    if (tag) input.tag = tag;
    let answer: ChatMessage | boolean | null;
    try {
      answer = await sendTakingOver(input, send);
    } catch (error) {
      answer = null;
      toast.error(messageOf(error) || text('sendFailed'));
      dropRoomMessage(job.roomId, job.key);
      throw error instanceof Error ? error : new Error(text('sendFailed'));
    }
    if (failedSend(answer)) {
      // the task stays in the list as failed, offering a new upload; its failed copy goes
      dropRoomMessage(job.roomId, job.key);
      toast.error(text('sendFailed'));
      throw new Error(text('sendFailed'));
    }
  };
}

/** Turns the tray's attachments into upload tasks; answers false when nothing could be sent. */
export async function sendPendingMedia(
  roomId: string,
  attachments: readonly PendingAttachment[],
  send: MediaSender,
): Promise<boolean> {
  if (!attachments.length) return false;
  if (attachments.some((attachment) => !attachment.file)) {
    toast.error(text('missingFile'));
    return false;
  }
  const jobs = await Promise.all(
    attachments.map(async (attachment) => {
      const posterUrl =
        attachment.type === 'video'
          ? (attachment.posterUrl ??
            (await sharedPosterOf(attachment.file!, POSTER_LIMITS.sendingMs)))
          : undefined;
      return { attachment, posterUrl };
    }),
  );
  const refused: PendingAttachment[] = [];
  for (const { attachment, posterUrl } of jobs) {
    const file = attachment.file!;
    const job: UploadJob = {
      key: uploadTaskKey(roomId),
      roomId,
      kind: attachment.type,
      file,
      name: attachment.name || text('defaultName'),
      previewUrl: attachment.url,
    };
    const answer = enqueueUploadTask({
      key: job.key,
      roomId,
      fileName: job.name,
      fileSizeBytes: file.size,
      mimeType: file.type,
      kind: job.kind,
      previewUrl: attachment.url,
      posterUrl,
      upload: bodyOf(job, send),
    });
    if (answer.status === 'rejected') refused.push({ ...attachment, posterUrl });
  }
  // what the queue could not take waits in the tray again rather than being lost
  if (refused.length) {
    addPendingMedia(roomId, refused);
    toast.error(text('tooManyUploads'));
  }
  return refused.length < attachments.length;
}

/** A file from the attachment button: uploaded as "File" and sent as a file message. */
export function sendFileAttachment(roomId: string, file: File, send: MediaSender): boolean {
  const job: UploadJob = {
    key: uploadTaskKey(roomId),
    roomId,
    kind: 'file',
    file,
    name: file.name || text('defaultName'),
  };
  const answer = enqueueUploadTask({
    key: job.key,
    roomId,
    fileName: job.name,
    fileSizeBytes: file.size,
    mimeType: file.type || DEFAULT_FILE_TYPE,
    kind: 'file',
    upload: bodyOf(job, send),
  });
  if (answer.status !== 'rejected') return true;
  toast.error(text('tooManyUploads'));
  return false;
}
