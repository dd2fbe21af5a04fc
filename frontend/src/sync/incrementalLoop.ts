// The incremental loop of the customer streams: pages from the cursor, one batch per page, and
// the cursor stored only when the run finished.
import type { DbStatement } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';

const log = createLogger('[CRM][IncrementalSync]');

export const MAX_INCREMENTAL_PAGES = 100;

export interface IncrementalPage {
  refreshTime?: number | null;
  hasNextPage?: boolean | null;
}

export interface IncrementalStream<P extends IncrementalPage> {
  scope: string;
  readCursor(): Promise<number>;
  writeCursor(value: number): Promise<void>;
  fetchPage(refreshTime: number): Promise<P>;
  statementsOf(page: P): DbStatement[];
  executeBatch(statements: readonly DbStatement[]): Promise<void>;
  /** Tells the customer views when anything was written. */
  onWritten?: () => void;
  forceResync?: boolean;
  maxPages?: number;
}

export interface IncrementalOutcome {
  pageCount: number;
  finished: boolean;
  stalled: boolean;
  hasNextPage: boolean;
  refreshTime: number;
  wrote: boolean;
}

export async function runIncremental<P extends IncrementalPage>(
  stream: IncrementalStream<P>,
): Promise<IncrementalOutcome> {
  const maxPages = stream.maxPages ?? MAX_INCREMENTAL_PAGES;
  let refreshTime = stream.forceResync ? 0 : await stream.readCursor();
  let pageCount = 0;
  let wrote = false;
  let finished = false;
  let stalled = false;
  let hasNextPage = false;
  while (pageCount < maxPages) {
    const asked = refreshTime;
    const page = await stream.fetchPage(asked);
    pageCount += 1;
    const statements = stream.statementsOf(page);
    if (statements.length > 0) {
      await stream.executeBatch(statements);
      wrote = true;
    }
    const pageTime =
      typeof page.refreshTime === 'number' && Number.isFinite(page.refreshTime)
        ? page.refreshTime
        : 0;
    if (pageTime > refreshTime) refreshTime = pageTime;
    hasNextPage = page.hasNextPage === true;
    if (!hasNextPage) {
      finished = true;
      break;
    }
    if (pageTime <= asked) {
      stalled = true;
      break;
    }
  }
  if (wrote) stream.onWritten?.();
  if (finished && refreshTime > 0) await stream.writeCursor(refreshTime);
  else if (!finished) {
    log.info('skip cursor update because incremental sync did not finish', {
      scope: stream.scope,
      pageCount,
      hasNextPage,
      stalled,
      refreshTime,
    });
  }
  return { pageCount, finished, stalled, hasNextPage, refreshTime, wrote };
}
