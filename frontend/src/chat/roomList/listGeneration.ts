// The generation of the room lists: a scope change or a reset starts a new one, and a server
// answer that arrives for an older generation is dropped.
let generation = 0;

export const listGeneration = () => generation;

/** Starts a new generation: every list read under way becomes stale. */
export function nextListGeneration(): number {
  generation += 1;
  return generation;
}
