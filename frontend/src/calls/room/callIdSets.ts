// The chat window keeps sets of call ids in React state (closed banners, calls I left); a change
// gives a new set, and the same set when nothing changes so no render follows.

export const added = (set: ReadonlySet<string>, id: string): ReadonlySet<string> =>
  set.has(id) ? set : new Set(set).add(id);

export function without(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  if (!set.has(id)) return set;
  const next = new Set(set);
  next.delete(id);
  return next;
}
