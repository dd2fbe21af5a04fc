// The customer views' change notification: one process-wide listener set, called (without an
// argument) after every local write of customer data.
const listeners = new Set<() => void>();
let changes = 0;

/** How many change notifications went out: reads begun under an older count may be stale. */
export const clientChangeCount = (): number => changes;

export function subscribeClientChanges(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyClientChanges(): void {
  changes += 1;
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      console.error('[CrmRepository] change listener failed', error);
    }
  }
}

let queued = false;

/**
 * One notification for the changes of the current turn: the writes of many notices that land
 * together (a burst, a replayed page) make the views read once instead of once per notice.
 */
export function notifyClientChangesSoon(): void {
  if (queued) return;
  queued = true;
  queueMicrotask(() => {
    queued = false;
    notifyClientChanges();
  });
}
