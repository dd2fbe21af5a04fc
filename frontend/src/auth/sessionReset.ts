// Functions other stores register to run at every committed session and every reset (the task
// and memo stores reset their scope there).
import { createLogger } from '@/lib/logger';

export type SessionResetReason = 'commit' | 'reset';
export type SessionResetListener = (reason: SessionResetReason) => void;

const log = createLogger('SessionReset');
const listeners = new Set<SessionResetListener>();

export function registerSessionResetListener(listener: SessionResetListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function runSessionResetListeners(reason: SessionResetReason): void {
  for (const listener of [...listeners]) {
    try {
      listener(reason);
    } catch (error) {
      log.warn('session reset listener failed', error);
    }
  }
}
