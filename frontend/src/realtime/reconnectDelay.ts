// The wait before a reconnection attempt, grown as the socket library grows its own: the first
// delay doubled per attempt up to the maximum, spread by ± the randomisation factor.
import type { ReconnectTimings } from './socketClient';

/** `attempt` counts from 1; `random` answers in [0, 1). */
export function reconnectDelay(
  attempt: number,
  timings: Pick<
    ReconnectTimings,
    'reconnectionDelay' | 'reconnectionDelayMax' | 'randomizationFactor'
  >,
  random: () => number = Math.random,
): number {
  const grown = timings.reconnectionDelay * 2 ** Math.max(0, attempt - 1);
  const base = Math.min(grown, timings.reconnectionDelayMax);
  const spread = (random() * 2 - 1) * timings.randomizationFactor * base;
  return Math.max(0, Math.min(Math.round(base + spread), timings.reconnectionDelayMax));
}
