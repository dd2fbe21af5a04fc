// User-timing marks of a room's page read: one when a window's list asks for a page, one when the
// page is in the chat store. Each name keeps only its latest mark, so the marks never pile up; a
// profiler or the page benchmark reads them (`performance.getEntriesByName`), each naming its room.
export const PAGE_REQUESTED_MARK = 'lumo:chat-page-requested';
export const PAGE_STORED_MARK = 'lumo:chat-page-stored';

const timed = () => typeof performance !== 'undefined' && typeof performance.mark === 'function';

function mark(name: string, roomId: string, startTime?: number): void {
  if (!timed()) return;
  performance.clearMarks(name);
  performance.mark(name, { detail: roomId, startTime });
}

/** The page clock now (0 without a clock): when a request that may become a page read began. */
export const pageClock = () => (timed() ? performance.now() : 0);

/** The list asked for a page of the room at `startTime` (from `pageClock`). */
export const markPageRequested = (roomId: string, startTime: number) =>
  mark(PAGE_REQUESTED_MARK, roomId, startTime);

/** The page the list asked for is in the chat store. */
export const markPageStored = (roomId: string) => mark(PAGE_STORED_MARK, roomId);
