// The main window's hidden state as the incoming pipeline sees it: "pending" until the shell's
// first answer (a failure counts as visible), then followed through the shell's change event.
import { createLogger } from '@/lib/logger';
import {
  getMainWindowTaskbarHiddenState,
  parseTaskbarHiddenEvent,
  SHELL_EVENTS,
  subscribeShellEvent,
} from '@/shell';
import type { MainWindowState } from './notifyRules';

const log = createLogger('ChatStore');

let state: MainWindowState = 'visible';
let generation = 0;
let unsubscribe: (() => void) | null = null;
const listeners = new Set<() => void>();

export const mainWindowState = (): MainWindowState => state;

/** Called after every change of the state (the pending auto-reads are released). */
export function onMainWindowStateChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function change(next: MainWindowState): void {
  state = next;
  for (const listener of [...listeners]) listener();
}

export function followMainWindowState(): void {
  if (unsubscribe) return;
  const mine = ++generation;
  state = 'pending';
  unsubscribe = subscribeShellEvent<unknown>(SHELL_EVENTS.mainWindowTaskbarHiddenChanged, (p) => {
    const parsed = parseTaskbarHiddenEvent(p);
    if (parsed) change(parsed.hidden ? 'hidden' : 'visible');
  });
  getMainWindowTaskbarHiddenState()
    .catch(() => ({ hidden: false }))
    .then((answer) => {
      if (mine !== generation || state !== 'pending') return;
      log.info('main window hidden state', { hidden: answer.hidden });
      change(answer.hidden ? 'hidden' : 'visible');
    });
}

/** Stops following; the state returns to "visible", known. */
export function stopFollowingMainWindowState(): void {
  generation += 1;
  unsubscribe?.();
  unsubscribe = null;
  state = 'visible';
}
