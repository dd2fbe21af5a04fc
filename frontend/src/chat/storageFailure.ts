// Whether the account database refused the last messages that reached the page (a full disk, a
// file it cannot write): the reason while it lasts, shown above the room list, and what it refused
// by room; both cleared by the next run of messages that is stored.
import { create } from 'zustand';
import { registerSessionPart, SCOPE_ENDS } from '@/session/accountSession';
import type { SequenceGap } from './historyGaps';

interface StorageFailureState {
  reason: string | null;
  /**
   * The rooms whose messages were refused since the failure began: the run of their sequences,
   * or null when one of them had none.
   */
  refused: Readonly<Record<string, SequenceGap | null>>;
}

export const useStorageFailure = create<StorageFailureState>(() => ({
  reason: null,
  refused: {},
}));

// the refusals were the account database's, of the rooms of the account and tenant
registerSessionPart({
  name: 'storage failure',
  ends: SCOPE_ENDS,
  drop: () => useStorageFailure.setState({ reason: null, refused: {} }),
});

const reasonOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : String(error);

function widened(run: SequenceGap | null | undefined, sequence?: number): SequenceGap | null {
  if (run === null || sequence === undefined) return null;
  if (run === undefined) return { from: sequence, to: sequence };
  return { from: Math.min(run.from, sequence), to: Math.max(run.to, sequence) };
}

/** The database refused a message of `roomId` (with `sequence` when it has one). */
export function reportStorageFailure(error: unknown, roomId?: string, sequence?: number): void {
  const reason = reasonOf(error);
  const { refused } = useStorageFailure.getState();
  useStorageFailure.setState({
    reason,
    refused:
      roomId === undefined ? refused : { ...refused, [roomId]: widened(refused[roomId], sequence) },
  });
}

/** Ends the failure; answers what it refused by room, for the repair. */
export function clearStorageFailure(): Readonly<Record<string, SequenceGap | null>> {
  const { reason, refused } = useStorageFailure.getState();
  if (reason !== null || Object.keys(refused).length > 0)
    useStorageFailure.setState({ reason: null, refused: {} });
  return refused;
}
