// The customer views' change notification: one process-wide listener set, called (without an
// argument) after every local write of customer data.
const listeners = new Set<() => void>();

export function subscribeClientChanges(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyClientChanges(): void {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      console.error('[CrmRepository] change listener failed', error);
    }
  }
}
