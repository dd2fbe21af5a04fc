// The tag a composed message carries (the identity a secretary serves a customer as). The service
// flow provides it, and what it is made of when a send goes to a room no window has shown yet;
// without a provider messages go out untagged.
export type SendTagSource = (roomId: string) => Record<string, unknown> | null;
/** Loads what the room's tag is made of, when it is not known yet. */
export type SendTagLoader = (roomId: string) => Promise<void>;

let source: SendTagSource | null = null;
let loader: SendTagLoader | null = null;

export function registerSendTag(
  next: SendTagSource | null,
  load: SendTagLoader | null = null,
): void {
  source = next;
  loader = next ? load : null;
}

export const sendTagOf = (roomId: string): Record<string, unknown> | null =>
  source?.(roomId) ?? null;

/** The room's tag once what it is made of has loaded (forwarding into a room not shown yet). */
export async function loadedSendTagOf(roomId: string): Promise<Record<string, unknown> | null> {
  await loader?.(roomId);
  return sendTagOf(roomId);
}
