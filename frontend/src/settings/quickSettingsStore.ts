// Whether the quick-settings dialog is open (from the tenant panel or Ctrl/Command + ",").
import { create } from 'zustand';

interface QuickSettingsState {
  open: boolean;
  show(): void;
  hide(): void;
}

export const useQuickSettingsStore = create<QuickSettingsState>((set) => ({
  open: false,
  show: () => set({ open: true }),
  hide: () => set({ open: false }),
}));

/** Ctrl or Command with "," and neither Alt nor Shift. */
export function isQuickSettingsKey(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>,
): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key === ',';
}
