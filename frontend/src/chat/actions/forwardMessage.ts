// Forwarding one message to chosen rooms: every target's input is built first (one missing input
// sends nothing), then all are sent in parallel and reported once.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import type { ChatMessage } from '../chatTypes';
import { roomOpener } from '../sending/roomOpener';
import { forwardInputOf } from './forwardInputs';
import { recordForward, type ForwardTargetType } from './forwardHistory';

const log = createLogger('ChatForward');

export interface ForwardTarget {
  id: string;
  type: ForwardTargetType;
  /** The room a target sends to (a task's room for tasks). */
  roomId: string;
}

export type ForwardOutcome = 'notForwardable' | 'sent' | 'failed';

export async function forwardMessageTo(
  message: ChatMessage,
  targets: readonly ForwardTarget[],
): Promise<ForwardOutcome> {
  const inputs = targets.map((target) => forwardInputOf(message, target.roomId));
  if (targets.length === 0 || inputs.some((input) => !input)) {
    toast.error(translate('chat:actions.notForwardable'));
    return 'notForwardable';
  }
  const results = await Promise.allSettled(
    inputs.map((input) =>
      chatRepository().forwardMessage({
        roomId: input!.roomId,
        messageId: message.id,
        fallbackInput: input!,
      }),
    ),
  );
  const failed = results.filter((result) => result.status === 'rejected');
  if (failed.length === results.length) {
    log.warn('forward failed', {
      id: message.id,
      error: String((failed[0] as PromiseRejectedResult).reason),
    });
    toast.error(translate('chat:actions.forwardFailed'));
    return 'failed';
  }
  recordForward(message.id, targets);
  if (targets.length === 1) {
    const open = roomOpener();
    try {
      if (!open) throw new Error('no room opener');
      await open(targets[0]!.roomId);
    } catch {
      toast.error(translate('chat:actions.forwardOpenFailed'));
    }
  } else {
    toast.success(translate('chat:actions.forwardedMany', { count: targets.length }));
  }
  return 'sent';
}
