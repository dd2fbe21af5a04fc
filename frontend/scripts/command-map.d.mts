// The command map generator's functions, for its tests.
export function answerType(type: unknown, indent?: string): string;
export function renderCommandMap(manifest: unknown): string;
