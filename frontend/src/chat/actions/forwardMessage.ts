// Forwarding to chosen rooms: one message, or attachments from a room's filter panel. Every
// target's inputs are built first (one missing input sends nothing), then all are sent in
// parallel, each target first made ready as for a composed send, and reported once.
import { toast } from 'sonner';
import { getDownloadAddress } from '@/api/rest/fileDownload';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import type { SendInput } from '../chatMappers';
import { chatRepository } from '../chatRepository';
import type { ChatMessage } from '../chatTypes';
import type { FilterItem } from '../roomFilterItems';
import { roomOpener } from '../sending/roomOpener';
import { isTakeoverConfirmationError } from '../sending/sendErrors';
import { runSendOwnershipCheck } from '../sending/sendOwnership';
import { loadedSendTagOf } from '../sending/sendTag';
import { compact, forwardInputOf, sharedUrl } from './forwardInputs';
import { recordForward, type ForwardTargetType } from './forwardHistory';

const log = createLogger('ChatForward');

export interface ForwardTarget {
  id: string;
  type: ForwardTargetType;
  /** The room a target sends to (a task's room for tasks). */
  roomId: string;
}

export type ForwardOutcome = 'notForwardable' | 'sent' | 'failed';

interface ForwardJob {
  messageId: string;
  /** The input of this job in `roomId`. */
  inputFor(roomId: string): SendInput;
}

interface ForwardTexts {
  many(count: number): string;
  openFailed: string;
}

/**
 * A target room made ready once for its sends: the check a composed send makes, which claims a
 * customer room waiting for a person (a refused claim fails the target), then the identity tag it
 * sends with. A room a colleague or the robot serves gets the copy without being taken over, as
 * a forward asks no takeover question.
 */
async function readyToSend(roomId: string): Promise<Record<string, unknown> | null> {
  try {
    await runSendOwnershipCheck(roomId);
  } catch (error) {
    if (!isTakeoverConfirmationError(error)) throw error;
    log.info('forwarded into a room served by another, without taking it over', { roomId });
  }
  return loadedSendTagOf(roomId);
}

/** Sends every job to every target, then reports once (one target opens its room). */
async function sendForwards(
  jobs: readonly ForwardJob[],
  targets: readonly ForwardTarget[],
  texts: ForwardTexts,
): Promise<ForwardOutcome> {
  const sends = targets.flatMap((target) => {
    const ready = readyToSend(target.roomId);
    return jobs.map(async (job) => {
      const tag = await ready;
      const input = job.inputFor(target.roomId);
      return chatRepository().forwardMessage({
        roomId: target.roomId,
        messageId: job.messageId,
        fallbackInput: tag ? { ...input, tag } : input,
      });
    });
  });
  const results = await Promise.allSettled(sends);
  const failed = results.filter((result) => result.status === 'rejected');
  if (failed.length === results.length) {
    log.warn('forward failed', {
      ids: jobs.map((job) => job.messageId),
      error: String((failed[0] as PromiseRejectedResult).reason),
    });
    toast.error(translate('chat:actions.forwardFailed'));
    return 'failed';
  }
  for (const messageId of new Set(jobs.map((job) => job.messageId)))
    recordForward(messageId, targets);
  if (targets.length === 1) {
    const open = roomOpener();
    try {
      if (!open) throw new Error('no room opener');
      await open(targets[0]!.roomId);
    } catch {
      toast.error(texts.openFailed);
    }
  } else {
    toast.success(texts.many(targets.length));
  }
  return 'sent';
}

export async function forwardMessageTo(
  message: ChatMessage,
  targets: readonly ForwardTarget[],
): Promise<ForwardOutcome> {
  if (targets.length === 0 || targets.some((target) => !forwardInputOf(message, target.roomId))) {
    toast.error(translate('chat:actions.notForwardable'));
    return 'notForwardable';
  }
  const job = {
    messageId: message.id,
    inputFor: (roomId: string) => forwardInputOf(message, roomId)!,
  };
  return sendForwards([job], targets, {
    many: (count) => translate('chat:actions.forwardedMany', { count }),
    openFailed: translate('chat:actions.forwardOpenFailed'),
  });
}

const KIND_TYPES = { photo: 'image', video: 'video', file: 'file' } as const;

/** The file's download address; undefined when the server gives none. */
async function addressOf(fileId: string): Promise<string | undefined> {
  try {
    return await getDownloadAddress(fileId);
  } catch (error) {
    log.warn('attachment address failed', String(error));
    return undefined;
  }
}

/**
 * What an attachment sends: a link its title and URL as text; a photo, video or file its file
 * references beside a download address fetched now (else the item's own URL). Null without a
 * source.
 */
async function attachmentInputOf(item: FilterItem): Promise<Omit<SendInput, 'roomId'> | null> {
  if (item.kind === 'link') {
    const url = sharedUrl(item.url);
    if (!url) return null;
    return { type: 'text', text: [item.title?.trim(), url].filter(Boolean).join(' ') };
  }
  const fileUrl = (item.fileId && (await addressOf(item.fileId))) || sharedUrl(item.fileUrl);
  if (!fileUrl) return null;
  const attachment = compact({
    fileId: item.fileId,
    fileKey: item.fileKey,
    bucketName: item.bucketName,
    fileUrl,
    thumbnailUrl: sharedUrl(item.thumbnailUrl),
    fileName: item.fileName,
    fileSize: item.fileSize,
    mimeType: item.mediaType,
    width: item.width,
    height: item.height,
    duration: item.duration,
  });
  return { type: KIND_TYPES[item.kind], text: '', attachment };
}

/** Forwards the filter panel's attachments; any without a source sends nothing. */
export async function forwardAttachmentsTo(
  items: readonly FilterItem[],
  targets: readonly ForwardTarget[],
): Promise<ForwardOutcome> {
  const texts = (key: string) => translate(`chat:media.filter.${key}`);
  if (targets.length === 0) return 'notForwardable';
  const inputs = await Promise.all(items.map(attachmentInputOf));
  if (!items.length || inputs.some((input) => !input)) {
    toast.error(texts('missingSource'));
    return 'notForwardable';
  }
  const jobs = items.map((item, index) => ({
    messageId: item.messageId,
    inputFor: (roomId: string) => ({ ...inputs[index]!, roomId }) as SendInput,
  }));
  return sendForwards(jobs, targets, {
    many: (count) => translate('chat:media.filter.forwardedMany', { count }),
    openFailed: texts('forwardOpenFailed'),
  });
}
