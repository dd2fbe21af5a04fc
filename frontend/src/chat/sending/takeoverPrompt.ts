// The takeover dialog a send asks for when the room belongs to someone else. The service flow
// installs it; until then the send keeps its input and the request is logged.
import { createLogger } from '@/lib/logger';
import type { TakeoverConfirmationRequiredError } from './sendErrors';

const log = createLogger('ChatSend');

/** Answers true once the room was taken over, so the kept input can be sent again. */
export type TakeoverPrompt = (error: TakeoverConfirmationRequiredError) => Promise<boolean>;

let prompt: TakeoverPrompt | null = null;

export function registerTakeoverPrompt(next: TakeoverPrompt | null): void {
  prompt = next;
}

export async function askForTakeover(error: TakeoverConfirmationRequiredError): Promise<boolean> {
  if (prompt) return prompt(error);
  log.info('takeover dialog is not part of this build', { roomId: error.roomId, kind: error.kind });
  return false;
}
