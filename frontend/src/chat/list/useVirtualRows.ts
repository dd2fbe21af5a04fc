// The virtual window of a long list of rows in its own scroll element: above VIRTUALIZE_ABOVE
// rows only those overlapping the viewport (± its overscan) are mounted, between two spacers;
// measured heights replace the estimates, and the first visible row keeps its place when rows
// above it turn out taller or shorter.
import { useCallback, useLayoutEffect, useRef, useState, type MutableRefObject } from 'react';
import { VIRTUALIZE_ABOVE, applyMeasurements, mountedRange, offsetsOf } from './virtualWindow';

/** The attribute each mounted row's element carries: its key. */
export const VIRTUAL_ROW_KEY = 'data-virtual-key';

export interface VirtualRows {
  /** The scroll element's ref. */
  attach(element: HTMLElement | null): void;
  onScroll(): void;
  /** The half-open range of rows to mount. */
  start: number;
  end: number;
  /** The heights of the spacers before and after the mounted rows. */
  before: number;
  after: number;
}

/**
 * A scroll element's viewport (its scroll position and height), followed through its resizes; a
 * new width calls `onWidth`. The element may come and go: the observer follows the ref.
 */
export function useScrollViewport<E extends HTMLElement>(
  scrollRef: MutableRefObject<E | null>,
  onWidth: () => void,
) {
  const widthRef = useRef(0);
  const [viewport, setViewport] = useState({ top: 0, height: 0 });
  const widthChanged = useRef(onWidth);
  widthChanged.current = onWidth;

  // a viewport that stands as it stood renders nothing again
  const follow = useCallback((element: E) => {
    setViewport((current) =>
      current.top === element.scrollTop && current.height === element.clientHeight
        ? current
        : { top: element.scrollTop, height: element.clientHeight },
    );
  }, []);
  const syncViewport = useCallback(() => {
    const element = scrollRef.current;
    if (element) follow(element);
  }, [scrollRef, follow]);

  const observer = useRef<ResizeObserver | null>(null);
  const attach = useCallback(
    (element: E | null) => {
      scrollRef.current = element;
      observer.current?.disconnect();
      observer.current = null;
      if (!element || typeof ResizeObserver === 'undefined') return;
      // the width the rows are about to be measured at (the layout effects after this commit): the
      // observer's first report of the same width is no change
      widthRef.current = element.clientWidth;
      observer.current = new ResizeObserver(() => {
        if (element.clientWidth !== widthRef.current) {
          widthRef.current = element.clientWidth;
          widthChanged.current();
        }
        follow(element);
      });
      observer.current.observe(element);
    },
    [scrollRef, follow],
  );

  return { viewport, attach, syncViewport };
}

export function useVirtualRows(
  keys: readonly string[],
  estimate: (index: number) => number,
): VirtualRows {
  const heights = useRef(new Map<string, number>());
  const [measureVersion, setMeasureVersion] = useState(0);
  const scrollRef = useRef<HTMLElement | null>(null);
  const { viewport, attach, syncViewport } = useScrollViewport(scrollRef, () => {
    heights.current.clear();
    setMeasureVersion((v) => v + 1);
  });
  const virtual = keys.length > VIRTUALIZE_ABOVE;

  const rowHeights = keys.map((key, i) => heights.current.get(key) ?? estimate(i));
  const { offsets, total } = offsetsOf(rowHeights);
  const [start, end] = mountedRange(rowHeights, offsets, scrollRef.current, viewport);
  const before = virtual ? (offsets[start] ?? 0) : 0;
  const after = virtual && end > 0 ? total - offsets[end - 1]! - rowHeights[end - 1]! : 0;

  // the mounted rows measured; a row with no layout keeps its estimate
  const layout = useRef({ keys, estimate });
  layout.current = { keys, estimate };
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element || !virtual) return;
    const boxTop = element.getBoundingClientRect().top;
    const nodes = [...element.querySelectorAll<HTMLElement>(`[${VIRTUAL_ROW_KEY}]`)];
    const rects = nodes.map((node) => node.getBoundingClientRect());
    const indexOf = new Map(layout.current.keys.map((key, i) => [key, i]));
    const measured = nodes
      .map((node, i) => {
        const key = node.getAttribute(VIRTUAL_ROW_KEY) ?? '';
        return {
          key,
          index: indexOf.get(key) ?? -1,
          height: rects[i]!.height,
          bottom: rects[i]!.bottom,
        };
      })
      .filter((row) => row.index >= 0 && row.height > 0);
    if (measured.length === 0) return;
    const seen = measured.find((row) => row.bottom > boxTop);
    const firstVisible = seen ? seen.index : measured.at(-1)!.index + 1;
    const { changed, correction } = applyMeasurements(
      heights.current,
      measured,
      (key) => layout.current.estimate(indexOf.get(key) ?? 0),
      firstVisible,
    );
    if (correction !== 0) {
      element.scrollTop += correction;
      syncViewport();
    }
    if (changed) setMeasureVersion((v) => v + 1);
  }, [virtual, keys, start, end, measureVersion, syncViewport]);

  return { attach, onScroll: syncViewport, start, end, before, after };
}
