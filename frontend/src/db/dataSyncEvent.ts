// "lumo:data-sync-complete": local data was refreshed (synchronisation, recovery or a real-time
// change); screens read the local database again.
export const DATA_SYNC_COMPLETE_EVENT = 'lumo:data-sync-complete';

export function sendDataSyncComplete(): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new Event(DATA_SYNC_COMPLETE_EVENT));
}

/** Calls `listener` at every data refresh; answers the function that stops listening. */
export function onDataSyncComplete(listener: () => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const handler = () => listener();
  window.addEventListener(DATA_SYNC_COMPLETE_EVENT, handler);
  return () => window.removeEventListener(DATA_SYNC_COMPLETE_EVENT, handler);
}
