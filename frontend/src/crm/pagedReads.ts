// Full lists read page by page: by page index from 0, or from refreshTime 0 with each request
// asking from the largest refreshTime seen. A server that keeps answering "there is a next page"
// without moving on (an empty page, or the page it answered before) is asked again only after a
// growing pause, and given up after a few such pages: the list is then incomplete.
import { createLogger } from '@/lib/logger';
import { itemsOf } from './crmMappers';

const log = createLogger('CrmRepository');

/** The most pages one full list reads; a list cut short there is incomplete. */
export const FULL_LIST_PAGE_CAP = 10000;
/** Pages in a row that bring nothing new, after which a list is given up. */
export const STALE_PAGES_ALLOWED = 3;
/** The pause before asking again after the first page that brought nothing new; it doubles. */
export const STALE_PAUSE_MS = 200;

export interface RawPage {
  items: unknown[];
  hasNextPage: boolean;
  refreshTime: number | null;
}

export interface FullList<T> {
  items: T[];
  /** Every page was read (no next page left). */
  complete: boolean;
  refreshTime: number;
}

export const pagedReadTiming = { pause: (ms: number) => new Promise((r) => setTimeout(r, ms)) };

/**
 * Counts the pages in a row that bring nothing new. `progress(page)` answers "new" for a page
 * that brings something, "stop" after the allowed number of pages that do not, else "again"
 * once the pause that the count asks for is over.
 */
function progressOf(name: string) {
  let previous: string | undefined;
  let inRow = 0;
  return async (page: RawPage): Promise<'new' | 'again' | 'stop'> => {
    const key = JSON.stringify(page.items);
    const repeated = page.items.length === 0 || key === previous;
    previous = key;
    if (!repeated) {
      inRow = 0;
      return 'new';
    }
    inRow += 1;
    if (inRow >= STALE_PAGES_ALLOWED) {
      log.warn(`${name}: pages bring nothing new, the list stops`, { pages: inRow });
      return 'stop';
    }
    await pagedReadTiming.pause(STALE_PAUSE_MS * 2 ** (inRow - 1));
    return 'again';
  };
}

/** Pages by pageIndex from 0 with a fixed floor, while a next page exists, up to the cap. */
export async function byIndex<T>(
  name: string,
  fetch: (pageIndex: number) => Promise<RawPage>,
  map: (item: unknown) => T | null,
  cap = FULL_LIST_PAGE_CAP,
): Promise<FullList<T>> {
  const items: T[] = [];
  const progress = progressOf(name);
  let refreshTime = 0;
  for (let pageIndex = 0; pageIndex < cap; pageIndex += 1) {
    const page = await fetch(pageIndex);
    if (page.refreshTime !== null && page.refreshTime > refreshTime) refreshTime = page.refreshTime;
    if (!page.hasNextPage) {
      items.push(...itemsOf(page, map));
      return { items, complete: true, refreshTime };
    }
    const step = await progress(page);
    if (step === 'stop') return { items, complete: false, refreshTime };
    if (step === 'new') items.push(...itemsOf(page, map));
  }
  log.warn(`${name}: stopped at the page cap`, { pages: cap });
  return { items, complete: false, refreshTime };
}

/** Pages from refreshTime 0, each asking from the largest refreshTime seen. */
export async function byRefreshTime<T>(
  name: string,
  fetch: (refreshTime: number) => Promise<RawPage>,
  map: (item: unknown) => T | null,
  cap = FULL_LIST_PAGE_CAP,
): Promise<FullList<T>> {
  const items: T[] = [];
  const progress = progressOf(name);
  let refreshTime = 0;
  for (let count = 0; count < cap; count += 1) {
    const asked = refreshTime;
    const page = await fetch(asked);
    items.push(...itemsOf(page, map));
    if (page.refreshTime !== null && page.refreshTime > refreshTime) refreshTime = page.refreshTime;
    if (!page.hasNextPage) return { items, complete: true, refreshTime };
    if (refreshTime <= asked) {
      log.warn(`${name}: refreshTime did not advance`, { refreshTime });
      return { items, complete: false, refreshTime };
    }
    if ((await progress(page)) === 'stop') return { items, complete: false, refreshTime };
  }
  log.warn(`${name}: stopped at the page cap`, { pages: cap });
  return { items, complete: false, refreshTime };
}
