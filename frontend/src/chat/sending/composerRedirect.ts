// Where a room's composed text goes instead of the room (the service flow's AI consult while its
// panel is open). The target answers false while it cannot take the text, which then stays.
export type ComposerRedirect = (text: string) => boolean;
export type ComposerRedirectSource = (roomId: string) => ComposerRedirect | null;

let source: ComposerRedirectSource | null = null;

export function registerComposerRedirect(next: ComposerRedirectSource | null): void {
  source = next;
}

export const composerRedirectOf = (roomId: string): ComposerRedirect | null =>
  source?.(roomId) ?? null;
