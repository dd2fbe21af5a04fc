// The virtual window of a long message list: item offsets from measured or estimated heights,
// the range overlapping the viewport with its overscan, and the scroll correction that keeps the
// first visible item in place when heights above it change.

export const VIRTUALIZE_ABOVE = 40;
export const OVERSCAN_PX = 600;
export const MEASURE_TOLERANCE_PX = 1;

/** Offsets of every item and the total height: offsets[i] is the top of item i. */
export function offsetsOf(heights: readonly number[]): { offsets: number[]; total: number } {
  const offsets = new Array<number>(heights.length);
  let top = 0;
  for (let i = 0; i < heights.length; i += 1) {
    offsets[i] = top;
    top += heights[i]!;
  }
  return { offsets, total: top };
}

/** The first item whose bottom is below `y` (binary search over the offsets). */
export function indexAt(offsets: readonly number[], heights: readonly number[], y: number): number {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (offsets[mid]! + heights[mid]! <= y) low = mid + 1;
    else high = mid;
  }
  return Math.max(0, low);
}

/** The half-open range of items overlapping [scrollTop − overscan, scrollTop + viewport + overscan]. */
export function visibleRange(
  heights: readonly number[],
  offsets: readonly number[],
  scrollTop: number,
  viewport: number,
  overscan = OVERSCAN_PX,
): [number, number] {
  if (heights.length === 0) return [0, 0];
  const top = scrollTop - overscan;
  const bottom = scrollTop + viewport + overscan;
  const start = indexAt(offsets, heights, top);
  let end = start;
  while (end < heights.length && offsets[end]! < bottom) end += 1;
  return [start, Math.max(end, Math.min(heights.length, start + 1))];
}

/**
 * The rows to mount: all of them up to VIRTUALIZE_ABOVE, else those in view of the scroll element
 * as it is now (a clamp after the content shrank need not raise a scroll event), or of the last
 * viewport seen while it is not there; or at `scrollTop`, where the element is about to be
 * scrolled.
 */
export function mountedRange(
  heights: readonly number[],
  offsets: readonly number[],
  scroller: HTMLElement | null,
  viewport: { top: number; height: number },
  scrollTop?: number,
): [number, number] {
  if (heights.length <= VIRTUALIZE_ABOVE) return [0, heights.length];
  return visibleRange(
    heights,
    offsets,
    scrollTop ?? (scroller ? scroller.scrollTop : viewport.top),
    scroller ? scroller.clientHeight : viewport.height,
  );
}

/**
 * New measurements folded into the cache; answers the scroll correction: the sum of the changes
 * of the items above the first visible one, so that item does not move.
 */
export function applyMeasurements(
  cache: Map<string, number>,
  measured: ReadonlyArray<{ key: string; height: number; index: number }>,
  estimate: (key: string) => number,
  firstVisible: number,
): { changed: boolean; correction: number } {
  let changed = false;
  let correction = 0;
  for (const { key, height, index } of measured) {
    const before = cache.get(key) ?? estimate(key);
    if (Math.abs(height - before) <= MEASURE_TOLERANCE_PX) {
      if (!cache.has(key)) cache.set(key, before);
      continue;
    }
    cache.set(key, height);
    changed = true;
    if (index < firstVisible) correction += height - before;
  }
  return { changed, correction };
}

export interface LandingFacts {
  /** The list has not made its first scroll yet. */
  initial: boolean;
  /** The first scroll to the end still holds the end. */
  pinnedToEnd: boolean;
  /** The first scroll goes to a highlighted message (placed by its own effect). */
  targetShown: boolean;
  /** The unread divider's item, where the first scroll goes (-1: none). */
  divider: number;
  offsets: readonly number[];
  total: number;
  /** The viewport's height, or the best guess while the element has none. */
  height: number;
}

/** The margin the first scroll leaves above the unread divider. */
export const DIVIDER_MARGIN_PX = 100;

/**
 * Where the list is about to be scrolled by its first scroll (or while that scroll holds the end),
 * so the rows mounted are those it will show; undefined when the list stays where it stands.
 */
export function landingOf(facts: LandingFacts): { scrollTop: number; height: number } | undefined {
  const height = Math.max(0, facts.height);
  const end = { scrollTop: Math.max(0, facts.total - height), height };
  if (facts.pinnedToEnd) return end;
  if (!facts.initial || facts.targetShown) return undefined;
  if (facts.divider >= 0)
    return {
      scrollTop: Math.max(0, (facts.offsets[facts.divider] ?? 0) - DIVIDER_MARGIN_PX),
      height,
    };
  return end;
}
