// The update prompt shown by the update dialog (one at a time).
import { create } from 'zustand';

export interface UpdatePrompt {
  currentVersion: string;
  version: string;
  upgradeKind: string | null;
  description: string | null;
  fileId: string | null;
  /** The installer's SHA-256 from the version check: the shell installs only that package. */
  sha256: string | null;
}

interface UpdatePromptState {
  prompt: UpdatePrompt | null;
  open(prompt: UpdatePrompt): void;
  close(): void;
}

export const useUpdatePromptStore = create<UpdatePromptState>((set) => ({
  prompt: null,
  open: (prompt) => set({ prompt }),
  close: () => set({ prompt: null }),
}));

export function isForcedUpdate(prompt: UpdatePrompt): boolean {
  return (prompt.upgradeKind ?? '').toLowerCase() === 'force';
}
