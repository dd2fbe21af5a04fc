// The windowed list: the rows in view (with their margin) after a scroll, and a scroll that
// renders only the rows that came into view, the others kept as they are.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { WindowedList } from './WindowedList';

const ROW = 64;
const ITEMS = Array.from({ length: 1000 }, (_, index) => `row-${index}`);

afterEach(cleanup);

function renderList() {
  const rendered: string[] = [];
  render(
    <WindowedList
      items={ITEMS}
      rowHeight={ROW}
      label="rows"
      renderRow={(item) => {
        rendered.push(item);
        return <span data-row={item}>{item}</span>;
      }}
    />,
  );
  const list = screen.getByRole('list', { name: 'rows' });
  const scrollTo = (top: number) => {
    list.scrollTop = top;
    fireEvent.scroll(list);
  };
  // in the order they stand on screen (the list keeps its elements in the order of their slots)
  const shown = () =>
    [...list.querySelectorAll('[data-row]')]
      .map((row) => row.getAttribute('data-row')!)
      .sort((a, b) => Number(a.slice(4)) - Number(b.slice(4)));
  return { rendered, scrollTo, shown, list };
}

describe('windowed list', () => {
  it.each([
    // [scroll offset, first and last row shown]: 640 px of view (jsdom lays nothing out), six
    // rows of margin on either side
    [0, 'row-0', 'row-16'],
    [100 * ROW, 'row-94', 'row-116'],
    [100 * ROW + 30, 'row-94', 'row-116'],
    [999 * ROW, 'row-993', 'row-999'],
  ])('at %i px shows %s to %s', (top, first, last) => {
    const { scrollTo, shown } = renderList();
    scrollTo(top);
    expect(shown()[0]).toBe(first);
    expect(shown().at(-1)).toBe(last);
  });

  it('renders only the rows a scroll brings into view, and nothing for a scroll within a row', () => {
    const { rendered, scrollTo, list } = renderList();
    const row = (item: string) => list.querySelector(`[data-row="${item}"]`);
    scrollTo(100 * ROW);
    const kept = row('row-100');
    rendered.length = 0;

    scrollTo(100 * ROW + 40);
    expect(rendered).toEqual([]);

    scrollTo(102 * ROW);
    expect(rendered).toEqual(['row-117', 'row-118']);
    expect(row('row-100')).toBe(kept);
    expect(row('row-95')).toBeNull();
  });

  it.each([
    ['down', 100, 102],
    ['up', 102, 100],
  ])(
    'hands the elements of the rows a scroll %s takes out of view to the rows it brings in, in place',
    (_way, from, to) => {
      const { scrollTo, list } = renderList();
      const elements = () => [...list.querySelectorAll('[data-row]')];
      scrollTo(from * ROW);
      const before = elements();
      const rowsBefore = before.map((element) => element.getAttribute('data-row'));
      scrollTo(to * ROW);
      const after = elements();
      expect(after).toHaveLength(before.length);
      // the same elements, in the same places among the list's children
      expect(after.filter((element, at) => element !== before[at])).toEqual([]);
      expect(after.map((element) => element.getAttribute('data-row'))).not.toEqual(rowsBefore);
    },
  );
});
