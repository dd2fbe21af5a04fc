// The tag a composed message carries (the identity a secretary serves a customer as). The service
// flow provides it; without a provider messages go out untagged.
export type SendTagSource = (roomId: string) => Record<string, unknown> | null;

let source: SendTagSource | null = null;

export function registerSendTag(next: SendTagSource | null): void {
  source = next;
}

export const sendTagOf = (roomId: string): Record<string, unknown> | null =>
  source?.(roomId) ?? null;
