// The virtual window of a long list of rows in one scrolled element, for lists whose rows must
// stay the element's only children: above 40 rows only those within the viewport ± 600 px are
// mounted and the rest stand in as the top margin of the first mounted row and the bottom margin
// of the last (useVirtualRows puts spacer elements around the rows instead). Not as the element's
// padding: a box is never shorter than its padding, so a scrolled element padded by the rows out
// of view would grow to the whole list's height, show every row and shrink again, without end.
// Nor as inherited custom properties of the element (its ::before and ::after heights): every
// change of one restyles every row below it, and WebKit keeps much of what each restyle
// allocates, hundreds of MiB over a long scroll. A margin restyles its own row only. Measured
// heights replace the estimate, and the first visible row keeps its place when rows above it
// turn out taller or shorter. While it scrolls the mounted rows keep their elements: each row's
// React key is its place in the window, so a scroll hands the same elements other rows instead
// of creating and dropping elements every frame (which WebKit frees only much later).
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { VIRTUALIZE_ABOVE, applyMeasurements, offsetsOf, visibleRange } from './virtualWindow';

/** The attribute each mounted row carries: its index in the whole list. */
export const ROW_INDEX_ATTRIBUTE = 'data-row-index';

export interface VirtualRows<E extends HTMLElement> {
  /** The scrolled element's ref callback. */
  ref(element: E | null): void;
  /** To call from the element's scroll handler. */
  onScroll(): void;
  /** The half-open range of rows to mount. */
  start: number;
  end: number;
  /** The style of the mounted row at `index` (of the whole list): the first one's top margin
   * holds the heights of the rows above it, the last one's bottom margin those below it. */
  rowStyle(index: number): CSSProperties | undefined;
  /** The React key of the mounted row at `index`: its key while every row is mounted, else its
   * place in the window. */
  rowKey(index: number): string;
}

export function usePaddedVirtualRows<E extends HTMLElement>(
  keys: readonly string[],
  estimate: number,
): VirtualRows<E> {
  const element = useRef<E | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  const heights = useRef(new Map<string, number>());
  const width = useRef(0);
  const [viewport, setViewport] = useState({ top: 0, height: 0 });
  const [measured, setMeasured] = useState(0);
  const virtual = keys.length > VIRTUALIZE_ABOVE;

  const itemHeights = useMemo(
    () => keys.map((key) => heights.current.get(key) ?? estimate),
    // `measured` counts the changes of the height cache
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [keys, estimate, measured],
  );
  const { offsets, total } = useMemo(() => offsetsOf(itemHeights), [itemHeights]);
  const [start, end] = virtual
    ? visibleRange(itemHeights, offsets, viewport.top, viewport.height)
    : [0, keys.length];

  const sync = useCallback(() => {
    const node = element.current;
    if (!node) return;
    setViewport((current) =>
      current.top === node.scrollTop && current.height === node.clientHeight
        ? current
        : { top: node.scrollTop, height: node.clientHeight },
    );
  }, []);

  const ref = useCallback(
    (node: E | null) => {
      element.current = node;
      observer.current?.disconnect();
      observer.current = null;
      if (!node) return;
      sync();
      if (typeof ResizeObserver === 'undefined') return;
      observer.current = new ResizeObserver(() => {
        // another width wraps the rows anew: measure them again
        if (node.clientWidth !== width.current) {
          width.current = node.clientWidth;
          heights.current.clear();
          setMeasured((count) => count + 1);
        }
        sync();
      });
      observer.current.observe(node);
    },
    [sync],
  );

  useLayoutEffect(() => {
    const node = element.current;
    if (!node || !virtual) return;
    const rows = [...node.children].filter((row) => row.hasAttribute(ROW_INDEX_ATTRIBUTE));
    const boxTop = node.getBoundingClientRect().top;
    const rects = rows.map((row) => row.getBoundingClientRect());
    const found = rows.map((row, i) => {
      const index = Number(row.getAttribute(ROW_INDEX_ATTRIBUTE));
      return { key: keys[index] ?? '', index, height: rects[i]!.height };
    });
    const seen = rects.findIndex((rect) => rect.bottom > boxTop);
    const firstVisible = seen >= 0 ? found[seen]!.index : (found.at(-1)?.index ?? -1) + 1;
    const { changed, correction } = applyMeasurements(
      heights.current,
      found.filter((row) => row.key !== '' && row.height > 0),
      () => estimate,
      firstVisible,
    );
    if (correction !== 0) {
      node.scrollTop += correction;
      sync();
    }
    if (changed) setMeasured((count) => count + 1);
  }, [virtual, keys, start, end, estimate, measured, sync]);

  const last = end > 0 ? offsets[end - 1]! + itemHeights[end - 1]! : 0;
  const before = virtual ? (offsets[start] ?? 0) : 0;
  const after = virtual ? Math.max(0, total - last) : 0;
  // one object per value, so that the rows between keep their props and are not rendered again
  const first = useMemo(() => ({ marginTop: before }), [before]);
  const final = useMemo(() => ({ marginBottom: after }), [after]);
  const only = useMemo(() => ({ marginTop: before, marginBottom: after }), [before, after]);
  const rowStyle = (index: number): CSSProperties | undefined => {
    if (!virtual || index < start || index >= end) return undefined;
    if (start === end - 1) return only;
    if (index === start) return first;
    return index === end - 1 ? final : undefined;
  };
  const rowKey = (index: number) =>
    virtual ? `slot-${index - start}` : (keys[index] ?? String(index));
  return { ref, onScroll: sync, start, end, rowStyle, rowKey };
}
