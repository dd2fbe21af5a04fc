// Full lists against servers held in memory: a page that brings nothing new is asked again only
// after a growing pause, and a few of them in a row end the list as incomplete.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  STALE_PAGES_ALLOWED,
  STALE_PAUSE_MS,
  byIndex,
  byRefreshTime,
  pagedReadTiming,
  type RawPage,
} from './pagedReads';

const original = pagedReadTiming.pause;
let pauses: number[] = [];
beforeEach(() => {
  pauses = [];
  pagedReadTiming.pause = async (ms) => {
    pauses.push(ms);
  };
});
afterEach(() => {
  pagedReadTiming.pause = original;
});

const page = (ids: string[], hasNextPage = true, refreshTime: number | null = null): RawPage => ({
  items: ids.map((id) => ({ id })),
  hasNextPage,
  refreshTime,
});
const idOf = (item: unknown) => (item as { id: string }).id;

describe('reading by page index', () => {
  it.each<[string, (index: number) => RawPage, number, string[]]>([
    [
      'ends on empty pages that always have a next one',
      (i) => page(i === 0 ? ['a', 'b'] : []),
      4,
      ['a', 'b'],
    ],
    [
      'ends on a server that answers the same page whatever it is asked',
      () => page(['a', 'b']),
      4,
      ['a', 'b'],
    ],
    [
      'counts afresh after a page that brings something',
      (i) => page(i === 2 ? ['c'] : i < 2 ? [`p${i}`] : []),
      6,
      ['p0', 'p1', 'c'],
    ],
  ])('%s', async (_name, server, requests, items) => {
    let asked = 0;
    const list = await byIndex(
      'TestList',
      async (index) => {
        asked += 1;
        return server(index);
      },
      idOf,
    );
    expect(list).toMatchObject({ items, complete: false });
    expect(asked).toBe(requests);
    const grown = Array.from(
      { length: STALE_PAGES_ALLOWED - 1 },
      (_, n) => STALE_PAUSE_MS * 2 ** n,
    );
    expect(pauses.slice(-grown.length)).toEqual(grown);
  });

  it('reads a list to its end without a pause', async () => {
    const list = await byIndex('TestList', async (i) => page([`p${i}`], i < 2, 7), idOf);
    expect(list).toEqual({ items: ['p0', 'p1', 'p2'], complete: true, refreshTime: 7 });
    expect(pauses).toEqual([]);
  });
});

describe('reading by refreshTime', () => {
  it('ends on empty pages whose refreshTime keeps advancing', async () => {
    let asked = 0;
    const list = await byRefreshTime(
      'TestStream',
      async (refreshTime) => {
        asked += 1;
        return page(refreshTime === 0 ? ['a'] : [], true, refreshTime + 1);
      },
      idOf,
    );
    expect(list).toMatchObject({ items: ['a'], complete: false });
    expect(asked).toBe(1 + STALE_PAGES_ALLOWED);
  });
});
