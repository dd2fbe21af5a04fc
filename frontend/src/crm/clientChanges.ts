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
