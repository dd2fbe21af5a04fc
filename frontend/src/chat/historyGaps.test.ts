// Filling the hole between a room's stored history and the server's newest page, against a
// server history held in memory.
import { describe, expect, it } from 'vitest';
import { GAP_PAGE_LIMIT, GAP_PAGE_SIZE, fillGapBelow, gapBetween } from './historyGaps';

/** A store holding `stored` and a server holding `server` (sequences), with the requests made. */
function sources(stored: number[], server: number[], options: { stuck?: boolean } = {}) {
  const held = new Set(stored);
  const asked: Array<[number, number]> = [];
  return {
    held,
    asked,
    storedBelow: async (sequence: number) => {
      const below = [...held].filter((s) => s < sequence);
      return below.length > 0 ? Math.max(...below) : undefined;
    },
    fetchBelow: async (sequence: number, size: number) => {
      asked.push([sequence, size]);
      // a broken server answers the same page whatever it is asked
      const anchor = options.stuck ? asked[0]![0] : sequence;
      const page = server.filter((s) => s < anchor).slice(-size);
      for (const s of page) held.add(s);
      return page.reverse();
    },
  };
}

const range = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, index) => from + index);

describe('the hole below the newest page', () => {
  it.each<[string, number | undefined, number, { from: number; to: number } | null]>([
    ['none stored below', undefined, 500, null],
    ['adjacent', 499, 500, null],
    ['one missing', 498, 500, { from: 499, to: 499 }],
    ['a run missing', 299, 500, { from: 300, to: 499 }],
  ])('%s', (_name, stored, lowest, gap) => {
    expect(gapBetween(stored, lowest)).toEqual(gap);
  });

  it('fills a hole of several pages with the fewest requests, and asks nothing without one', async () => {
    const server = range(1, 599);
    const store = sources([...range(1, 299), ...range(500, 599)], server);
    expect(await fillGapBelow(500, store)).toBe(200);
    expect(range(1, 599).every((s) => store.held.has(s))).toBe(true);
    expect(store.asked).toEqual([
      [500, GAP_PAGE_SIZE],
      [400, GAP_PAGE_SIZE],
    ]);
    const whole = sources(range(1, 599), server);
    expect(await fillGapBelow(500, whole)).toBe(0);
    expect(whole.asked).toEqual([]);
  });

  it('asks only for what the hole holds when it is smaller than a page', async () => {
    const store = sources([...range(1, 489), ...range(500, 599)], range(1, 599));
    expect(await fillGapBelow(500, store)).toBe(10);
    expect(store.asked).toEqual([[500, 10]]);
  });

  it('stops where the server has no messages either (a gap of its own)', async () => {
    const server = [...range(1, 299), ...range(450, 599)];
    const store = sources([...range(1, 299), ...range(500, 599)], server);
    expect(await fillGapBelow(500, store)).toBe(50);
    expect(store.asked).toEqual([
      [500, 100],
      [450, 100],
    ]);
  });

  it('ends on a page that does not move down, and after its request limit', async () => {
    const stuck = sources([...range(1, 99), ...range(1000, 1099)], range(1, 1099), {
      stuck: true,
    });
    expect(await fillGapBelow(1000, stuck)).toBe(100);
    expect(stuck.asked).toHaveLength(2);
    const huge = sources([1, ...range(5000, 5099)], range(1, 5099));
    expect(await fillGapBelow(5000, huge)).toBe(GAP_PAGE_LIMIT * GAP_PAGE_SIZE);
    expect(huge.asked).toHaveLength(GAP_PAGE_LIMIT);
  });
});
