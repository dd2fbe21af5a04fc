// A chat window's width as its frame reports it, for the parts sized by it (the side panels). The
// window itself renders again only when what it decides from the width changes (whether a panel
// lies over the conversation), not on every report: the first one comes right after the window's
// first frame, when a render of the whole window would hold back its messages' next frame.
import { useEffect, useState, useSyncExternalStore, type ReactNode, type RefObject } from 'react';

export interface FrameWidth {
  get(): number;
  subscribe(listener: () => void): () => void;
}

function widthSource() {
  let value = 0;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    set(next: number) {
      if (next === value) return;
      value = next;
      for (const listener of [...listeners]) listener();
    },
  };
}

/** The frame's width, followed through its resizes (0 until the first report). */
export function useFrameWidth(frameRef: RefObject<HTMLElement>): FrameWidth {
  const [source] = useState(widthSource);
  useEffect(() => {
    const frame = frameRef.current;
    if (!frame || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => source.set(frame.clientWidth));
    observer.observe(frame);
    return () => observer.disconnect();
  }, [frameRef, source]);
  return source;
}

/** What the caller decides from the width; it renders again when that changes. */
export function useWidthFact<T>(width: FrameWidth, fact: (width: number) => T): T {
  return useSyncExternalStore(width.subscribe, () => fact(width.get()));
}

/** Renders its children with the width, again on each report. */
export function WithFrameWidth(props: { width: FrameWidth; children(width: number): ReactNode }) {
  const width = useWidthFact(props.width, (value) => value);
  return <>{props.children(width)}</>;
}
