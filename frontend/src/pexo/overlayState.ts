// Whether something of the page floats over the content: the tenant panel of the shell, or a
// dialog, menu or tooltip of the page. Child web views, which are drawn above the page, hide
// meanwhile.
import { create } from 'zustand';

interface OverlayState {
  /** The shell's tenant panel is open. */
  covered: boolean;
  /** A dialog, menu or tooltip of the page is up. */
  pageOverlay: boolean;
  setCovered(covered: boolean): void;
  setPageOverlay(open: boolean): void;
}

export const useShellOverlayStore = create<OverlayState>((set) => ({
  covered: false,
  pageOverlay: false,
  setCovered: (covered) => set({ covered }),
  setPageOverlay: (pageOverlay) => set({ pageOverlay }),
}));
