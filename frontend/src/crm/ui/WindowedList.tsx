// A list of fixed-height rows that renders only the rows in view (plus a margin), so a category
// of thousands of customers costs a screenful of elements.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

const OVERSCAN = 6;
/** The viewport assumed before the first layout (and where none is measured). */
const DEFAULT_VIEWPORT = 640;

export function WindowedList<T>({
  items,
  rowHeight,
  renderRow,
  keyOf,
  className = '',
  label,
}: {
  items: readonly T[];
  rowHeight: number;
  renderRow(item: T, index: number): ReactNode;
  keyOf(item: T): string;
  className?: string;
  label?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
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

  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - OVERSCAN);
  const last = Math.min(items.length, Math.ceil((scrollTop + viewport) / rowHeight) + OVERSCAN);
  return (
    <div
      ref={ref}
      role="list"
      aria-label={label}
      className={`overflow-y-auto ${className}`}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div style={{ height: items.length * rowHeight, position: 'relative' }}>
        {items.slice(first, last).map((item, offset) => (
          <div
            key={keyOf(item)}
            style={{ position: 'absolute', top: (first + offset) * rowHeight, left: 0, right: 0 }}
          >
            {renderRow(item, first + offset)}
          </div>
        ))}
      </div>
    </div>
  );
}
