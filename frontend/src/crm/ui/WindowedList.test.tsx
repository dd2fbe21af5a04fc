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
  const shown = () =>
    [...list.querySelectorAll('[data-row]')].map((row) => row.getAttribute('data-row'));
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

  it('hands the elements of the rows a scroll takes out of view to the rows it brings in', () => {
    const { scrollTo, list } = renderList();
    const elements = () => [...list.querySelectorAll('[data-row]')];
    scrollTo(100 * ROW);
    const before = new Set(elements());
    const leaving = list.querySelector('[data-row="row-94"]');
    scrollTo(102 * ROW);
    expect(elements()).toHaveLength(before.size);
    expect(elements().filter((element) => !before.has(element))).toEqual([]);
    expect(leaving?.getAttribute('data-row')).toMatch(/^row-11[78]$/);
  });
});
