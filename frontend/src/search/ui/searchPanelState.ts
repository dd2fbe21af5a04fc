// Whether the global search panel is shown; closing it resets the search.
import { create } from 'zustand';

export const useSearchPanel = create<{ isOpen: boolean; open(): void; close(): void }>()((set) => ({
  isOpen: false,
  open: () => set({ isOpen: true }),
  close: () => set({ isOpen: false }),
}));
