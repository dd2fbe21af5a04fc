// Whether an overlay of the shell (the tenant panel) covers the content; child web views, which
// are drawn above the page, hide meanwhile.
import { create } from 'zustand';

interface OverlayState {
  covered: boolean;
  setCovered(covered: boolean): void;
}

export const useShellOverlayStore = create<OverlayState>((set) => ({
  covered: false,
  setCovered: (covered) => set({ covered }),
}));
