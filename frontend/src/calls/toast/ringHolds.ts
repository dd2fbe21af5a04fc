// The incoming ring shared by whoever offers a call: the shell's toast and the room's own banner
// may offer the same call at once (a window open while "main" is hidden), and one of them
// standing aside must not silence the other. The ring starts with the first holder and stops
// when the last lets go.
import type { CallTones } from './callTones';

const holders = new Map<CallTones, Set<symbol>>();

export function holdRing(tones: CallTones, holder: symbol): void {
  const held = holders.get(tones) ?? new Set<symbol>();
  holders.set(tones, held);
  held.add(holder);
  tones.startRing('incoming');
}

/** Lets go of the ring; a holder that held nothing changes nothing. */
export function releaseRing(tones: CallTones, holder: symbol): void {
  const held = holders.get(tones);
  if (!held?.delete(holder)) return;
  if (held.size > 0) return;
  holders.delete(tones);
  tones.stopRing();
}
