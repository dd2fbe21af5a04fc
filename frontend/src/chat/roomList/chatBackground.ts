// The chat's background runs (list loads, refreshes, syncs, prefetches), so a caller can wait
// until none is left.
const background = new Set<Promise<unknown>>();

/** Keeps a background run in the set `whenChatIdle` waits for. */
export function tracked<T>(run: Promise<T>): Promise<T> {
  background.add(run);
  const release = () => background.delete(run);
  run.then(release, release);
  return run;
}

/** Resolves once no list load, refresh, sync or prefetch is running. */
export async function whenChatIdle(): Promise<void> {
  while (background.size > 0) await Promise.allSettled([...background]);
}
