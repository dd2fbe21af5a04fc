// The one all-rooms message subscription, counted by its users; every message it delivers goes
// through the incoming pipeline's hooks.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import type { ChatMessage } from '../chatTypes';

const log = createLogger('ChatStore');

/** What the incoming-message pipeline does when the subscription opens, delivers and closes. */
export interface RealtimeHooks {
  started(): void;
  message(message: ChatMessage): void;
  stopped(): void;
}

let realtimeUsers = 0;
let realtimeStop: (() => void) | null = null;
let realtimeHooks: RealtimeHooks | null = null;

export function setRealtimeHooks(hooks: RealtimeHooks | null): void {
  realtimeHooks = hooks;
}

export const realtimeRunning = () => realtimeStop !== null;

/** Opens the one all-rooms subscription (counted); every message goes through the pipeline. */
export function startRealtimeSync(): void {
  realtimeUsers += 1;
  if (realtimeStop) return;
  realtimeHooks?.started();
  const unsubscribe = chatRepository().subscribeAllRoomMessages((message) => {
    if (realtimeHooks) realtimeHooks.message(message);
    else log.debug('message delivered', { roomId: message.roomId, id: message.id });
  });
  realtimeStop = () => {
    unsubscribe();
    realtimeHooks?.stopped();
  };
}

export function stopRealtimeSync(): void {
  realtimeUsers = Math.max(0, realtimeUsers - 1);
  if (realtimeUsers > 0 || !realtimeStop) return;
  realtimeStop();
  realtimeStop = null;
}

/** Ends the subscription whatever its count (scope change, logout). */
export function dropRealtime(): void {
  realtimeStop?.();
  realtimeStop = null;
  realtimeUsers = 0;
}
