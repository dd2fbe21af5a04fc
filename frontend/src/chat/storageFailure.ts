// Whether the account database refused the last messages that reached the page (a full disk, a
// file it cannot write): the reason while it lasts, shown above the room list, cleared by the
// next run of messages that is stored.
import { create } from 'zustand';

interface StorageFailureState {
  reason: string | null;
}

export const useStorageFailure = create<StorageFailureState>(() => ({ reason: null }));

const reasonOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : String(error);

export function reportStorageFailure(error: unknown): void {
  const reason = reasonOf(error);
  if (useStorageFailure.getState().reason !== reason) useStorageFailure.setState({ reason });
}

export function clearStorageFailure(): void {
  if (useStorageFailure.getState().reason !== null) useStorageFailure.setState({ reason: null });
}
