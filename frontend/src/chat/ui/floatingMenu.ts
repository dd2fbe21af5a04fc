// What every context menu of the chat does: it opens at the pointer but inside the window (moved
// left or above the pointer where it would be cut off), and Escape closes the menu, not the chat
// window under it.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';

const MARGIN_PX = 4;

export interface MenuPoint {
  x: number;
  y: number;
}

/** The menu's place for a menu opened at `at`: attach `ref` to the menu, give it `style`. */
export function useInWindowPlace<T extends HTMLElement>(at: MenuPoint) {
  const ref = useRef<T>(null);
  const [place, setPlace] = useState<MenuPoint>(at);
  useLayoutEffect(() => {
    const menu = ref.current;
    if (!menu) return;
    const { width, height } = menu.getBoundingClientRect();
    const x = Math.max(MARGIN_PX, Math.min(at.x, window.innerWidth - width - MARGIN_PX));
    const below = at.y + height + MARGIN_PX <= window.innerHeight;
    const y = below ? at.y : Math.max(MARGIN_PX, at.y - height);
    setPlace({ x, y });
  }, [at.x, at.y]);
  const style: CSSProperties = { left: place.x, top: place.y };
  return { ref, style };
}

/** Escape closes the open menu before anything else hears it. */
export function useEscapeCloses(onClose: () => void): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.isComposing) return;
      event.preventDefault();
      event.stopPropagation();
      latest.current();
    };
    window.addEventListener('keydown', onKey, { capture: true });
    return () => window.removeEventListener('keydown', onKey, { capture: true });
  }, []);
}
