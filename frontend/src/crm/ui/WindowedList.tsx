// A list of fixed-height rows that renders only the rows in view (plus a margin), so a category
// of thousands of customers costs a screenful of elements. Scrolling renders again only when the
// rows in view change, and then only the rows that came into view. The mounted rows keep their
// elements while the list scrolls: each row's React key is its slot (its index modulo the number
// of rows the window holds), so a row that comes into view takes over the elements of the one
// that just left instead of new ones being made and the old ones dropped every frame (which
// WebKit frees only much later). A row therefore keeps nothing of its own but its props. The rows
// stand in the order of their slots, which is the order of the list turned round at one row.
import { memo, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

const OVERSCAN = 6;
/** The viewport assumed before the first layout (and where none is measured). */
const DEFAULT_VIEWPORT = 640;

interface RowProps<T> {
  item: T;
  index: number;
  top: number;
  renderRow(item: T, index: number): ReactNode;
}

function Row<T>({ item, index, top, renderRow }: RowProps<T>) {
  return (
    <div style={{ position: 'absolute', top, left: 0, right: 0 }}>{renderRow(item, index)}</div>
  );
}

// a row stays as it is while its item, place and renderer do
const WindowedRow = memo(Row) as typeof Row;

/**
 * The indexes from `first` up to `last` in the order of their slots: the rows' elements keep
 * their places among the list's children while the rows scroll through them (they are placed
 * absolutely), since moving an element would make WebKit build its boxes anew.
 */
function inSlotOrder(first: number, last: number, slots: number): number[] {
  const indexes = Array.from({ length: Math.max(0, last - first) }, (_, offset) => first + offset);
  return indexes.sort((a, b) => (a % slots) - (b % slots));
}

export function WindowedList<T>({
  items,
  rowHeight,
  renderRow,
  className = '',
  label,
}: {
  items: readonly T[];
  rowHeight: number;
  renderRow(item: T, index: number): ReactNode;
  className?: string;
  label?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  // the first row at the top of the view: scrolling within a row changes nothing
  const [topRow, setTopRow] = useState(0);
  const [viewport, setViewport] = useState(DEFAULT_VIEWPORT);

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setViewport(element.clientHeight || DEFAULT_VIEWPORT);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // at most this many rows are mounted, so their indexes modulo it are distinct
  const slots = Math.ceil(viewport / rowHeight) + 1 + 2 * OVERSCAN;
  const first = Math.max(0, topRow - OVERSCAN);
  const last = Math.min(items.length, topRow + Math.ceil(viewport / rowHeight) + 1 + OVERSCAN);
  return (
    <div
      ref={ref}
      role="list"
      aria-label={label}
      className={`overflow-y-auto ${className}`}
      onScroll={(event) => setTopRow(Math.floor(event.currentTarget.scrollTop / rowHeight))}
    >
      <div style={{ height: items.length * rowHeight, position: 'relative' }}>
        {inSlotOrder(first, last, slots).map((index) => (
          <WindowedRow
            key={`slot-${index % slots}`}
            item={items[index]!}
            index={index}
            top={index * rowHeight}
            renderRow={renderRow}
          />
        ))}
      </div>
    </div>
  );
}
