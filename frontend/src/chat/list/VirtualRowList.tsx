// A list of rows in its own scroll element, windowed when long (useVirtualRows): the rows in view
// between two spacers, each row's element keyed for its measurement.
import { useMemo, type ReactNode } from 'react';
import { VIRTUAL_ROW_KEY, useVirtualRows } from './useVirtualRows';

export interface VirtualRowListProps<T> {
  items: readonly T[];
  /** A row's key; a function that stays the same from one render to the next. */
  keyOf(item: T): string;
  /** A row's height before it is measured, its gap included. */
  estimate(item: T | undefined): number;
  className: string;
  /** The class of each row's element (its gap to the next one). */
  rowClassName: string;
  testId: string;
  render(item: T): ReactNode;
}

export function VirtualRowList<T>(props: VirtualRowListProps<T>) {
  const { items, keyOf } = props;
  const keys = useMemo(() => items.map(keyOf), [items, keyOf]);
  const rows = useVirtualRows(keys, (index) => props.estimate(items[index]));
  return (
    <ul
      ref={rows.attach}
      onScroll={rows.onScroll}
      className={`min-h-0 overflow-y-auto ${props.className}`}
      data-testid={props.testId}
    >
      {rows.before > 0 && <li aria-hidden style={{ height: rows.before }} />}
      {items.slice(rows.start, rows.end).map((item, i) => (
        <li
          key={keys[rows.start + i]}
          {...{ [VIRTUAL_ROW_KEY]: keys[rows.start + i] }}
          className={props.rowClassName}
        >
          {props.render(item)}
        </li>
      ))}
      {rows.after > 0 && <li aria-hidden style={{ height: rows.after }} />}
    </ul>
  );
}
