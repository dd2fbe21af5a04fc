// Which closed rooms keep their loaded messages. A window opened again soon shows them at once
// (and reloads the latest page behind them); the others' messages are let go, so that a day of
// opening rooms does not keep every room's pages. The rooms' rows stay in the local database.

/** How many of the most recently closed rooms keep their messages. */
export const KEPT_CLOSED_ROOMS = 8;

export interface ClosedRoomsChange {
  /** The closed rooms that keep their messages, most recently closed first. */
  kept: string[];
  /** The rooms whose messages go. */
  released: string[];
}

/**
 * After the open set went from `before` to `open`: the rooms that just closed go first among the
 * kept ones, reopened ones leave them, and every held room neither open nor kept is released.
 */
export function closedRoomsAfter(
  kept: readonly string[],
  before: readonly string[],
  open: readonly string[],
  held: readonly string[],
  limit = KEPT_CLOSED_ROOMS,
): ClosedRoomsChange {
  const isOpen = new Set(open);
  const closed = before.filter((id) => !isOpen.has(id));
  const order = [...new Set([...closed, ...kept])].filter((id) => !isOpen.has(id));
  const next = order.slice(0, Math.max(0, limit));
  const stays = new Set([...open, ...next]);
  return { kept: next, released: held.filter((id) => !stays.has(id)) };
}
