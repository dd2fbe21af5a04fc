// Holes in a room's stored history. Messages that were shown but never stored (the page was
// ended in a burst, the disk was full) leave a run of sequences missing between the stored
// history and the server's newest page; the run is fetched from the server, page by page, so
// that the history reads without a hole. Older pages are contiguous by themselves: each is the
// server's run below the oldest loaded message.
import type { ChatMessage } from './chatTypes';

/** Messages asked for in one request while filling a hole. */
export const GAP_PAGE_SIZE = 100;
/** Requests one filling makes at most; a larger hole is filled further at the next opening. */
export const GAP_PAGE_LIMIT = 10;

/** The sequences from `from` to `to`, both included, that the stored history lacks. */
export interface SequenceGap {
  from: number;
  to: number;
}

/** What filling a hole needs of the local store and the server. */
export interface GapSources {
  /** The newest stored sequence below `sequence`; undefined when none is stored. */
  storedBelow(sequence: number): Promise<number | undefined>;
  /** Stores the server's newest `size` messages below `sequence`; answers their sequences. */
  fetchBelow(sequence: number, size: number): Promise<number[]>;
}

/** The lowest sequence among the messages; undefined when none has one. */
export function lowestSequence(messages: readonly ChatMessage[]): number | undefined {
  let lowest: number | undefined;
  for (const { sequence } of messages) {
    if (typeof sequence === 'number' && (lowest === undefined || sequence < lowest))
      lowest = sequence;
  }
  return lowest;
}

/** The hole between the newest stored sequence `stored` and the server's oldest `lowest`. */
export function gapBetween(stored: number | undefined, lowest: number): SequenceGap | null {
  if (stored === undefined || stored >= lowest - 1) return null;
  return { from: stored + 1, to: lowest - 1 };
}

/**
 * Fills the hole below `lowest` (the oldest sequence of the server's newest page, just stored):
 * the server is asked for the run below it until the run reaches the stored history, the server
 * has nothing more in it (a gap the server has too), a page does not move down, or the request
 * limit is reached. Answers how many messages of the hole were stored.
 */
export async function fillGapBelow(lowest: number, sources: GapSources): Promise<number> {
  const gap = gapBetween(await sources.storedBelow(lowest), lowest);
  return gap ? fillGap(gap, sources) : 0;
}

/**
 * Fetches the run of sequences `gap` names, page by page from its top down, with the limits of
 * fillGapBelow. Answers how many messages of the run were stored.
 */
export async function fillGap(
  gap: SequenceGap,
  sources: Pick<GapSources, 'fetchBelow'>,
): Promise<number> {
  let anchor = gap.to + 1;
  let filled = 0;
  for (let page = 0; page < GAP_PAGE_LIMIT && anchor > gap.from; page += 1) {
    const size = Math.min(GAP_PAGE_SIZE, anchor - gap.from);
    const inGap = (await sources.fetchBelow(anchor, size)).filter(
      (sequence) => sequence >= gap.from && sequence < anchor,
    );
    if (inGap.length === 0) break;
    filled += inGap.length;
    anchor = Math.min(...inGap);
  }
  return filled;
}
