import { describe, expect, it, vi } from 'vitest';
import { runIncremental, type IncrementalPage } from './incrementalLoop';

function stream(pages: (asked: number, index: number) => IncrementalPage, stored = 5) {
  const written: number[] = [];
  const batches: number[] = [];
  let index = 0;
  const onWritten = vi.fn();
  return {
    written,
    batches,
    onWritten,
    run: (forceResync = false) =>
      runIncremental({
        scope: 'tenant.sn',
        readCursor: async () => stored,
        writeCursor: async (value) => {
          written.push(value);
        },
        fetchPage: async (asked) => pages(asked, index++),
        statementsOf: (page) =>
          page.refreshTime ? [{ sql: 'SELECT ?', params: [page.refreshTime] }] : [],
        executeBatch: async (statements) => {
          batches.push(statements.length);
        },
        onWritten,
        forceResync,
      }),
  };
}

describe('runIncremental', () => {
  it.each([
    [
      'finishes and stores the last refreshTime',
      (asked: number, i: number) => ({ refreshTime: asked + 10, hasNextPage: i < 2 }),
      3,
      true,
      [35],
    ],
    [
      'stalls on a next page that does not advance and keeps the cursor',
      (asked: number) => ({ refreshTime: asked, hasNextPage: true }),
      1,
      false,
      [],
    ],
    [
      'stops after 100 endless pages and keeps the cursor',
      (asked: number) => ({ refreshTime: asked + 1, hasNextPage: true }),
      100,
      false,
      [],
    ],
    [
      'stores nothing when the finished run is still at 0',
      () => ({ refreshTime: 0, hasNextPage: false }),
      1,
      true,
      [],
    ],
  ])('%s', async (_label, pages, pageCount, finished, written) => {
    const s = stream(pages, _label.includes('still at 0') ? 0 : 5);
    const outcome = await s.run();
    expect(outcome.pageCount).toBe(pageCount);
    expect(outcome.finished).toBe(finished);
    expect(s.written).toEqual(written);
  });

  it('starts from 0 when forced and tells the views only when it wrote', async () => {
    const asked: number[] = [];
    const s = stream((at) => {
      asked.push(at);
      return { refreshTime: 0, hasNextPage: false };
    });
    await s.run(true);
    expect(asked).toEqual([0]);
    expect(s.onWritten).not.toHaveBeenCalled();
    expect(s.batches).toEqual([]);
  });
});
