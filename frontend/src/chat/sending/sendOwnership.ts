// The check that runs before every send: whether the user may send in the room now (claiming it
// or asking for a takeover). The service flow fills it; until then every room may be sent in.
import { createLogger } from '@/lib/logger';

const log = createLogger('ChatSend');

export type SendOwnershipCheck = (roomId: string) => Promise<void>;

let check: SendOwnershipCheck | null = null;

/** Installs the check; it may raise `TakeoverConfirmationRequiredError`. */
export function registerSendOwnershipCheck(next: SendOwnershipCheck | null): void {
  check = next;
}

/** The running check, or nothing when none is installed (the send then goes on at once). */
export function runSendOwnershipCheck(roomId: string): Promise<void> | undefined {
  if (check) return check(roomId);
  log.debug('send ownership check not installed', { roomId });
  return undefined;
}
