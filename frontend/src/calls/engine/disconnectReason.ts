// The media protocol's disconnect reasons as codes: 1 client initiated, 2 duplicate identity,
// 3 server shutdown, 4 participant removed, 5 room deleted.

const EXACT: Record<string, number> = {
  client_initiated: 1,
  duplicate_identity: 2,
  server_shutdown: 3,
  participant_removed: 4,
  room_deleted: 5,
};

// Other texts by what they contain, in this order; numbers only as whole words so that "1502"
// or a port number does not count.
const CONTAINS: ReadonlyArray<readonly [number, readonly string[]]> = [
  [2, ['duplicate', '500']],
  [4, ['participant_removed', 'removed', '502']],
  [3, ['server_shutdown', 'shutdown', '501']],
  [5, ['room_deleted', 'deleted', '503']],
  [1, ['client_initiated', 'cancelled', 'canceled', '100']],
];

function contains(text: string, needle: string): boolean {
  if (!/^\d+$/.test(needle)) return text.includes(needle);
  return new RegExp(`(^|[^0-9])${needle}($|[^0-9])`).test(text);
}

/** The code of a shell "disconnected" event's reason (else its error text), or null. */
export function disconnectReasonCode(
  reason: string | null | undefined,
  error?: string | null,
): number | null {
  const text = (reason?.trim() ? reason : (error ?? '')).trim().toLowerCase();
  if (!text) return null;
  const exact = EXACT[text];
  if (exact !== undefined) return exact;
  for (const [code, needles] of CONTAINS) {
    if (needles.some((needle) => contains(text, needle))) return code;
  }
  return null;
}
