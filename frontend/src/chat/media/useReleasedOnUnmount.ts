// A ref for an audio or video element whose media pipeline is freed when the element leaves the
// page, rather than whenever the garbage collector gets to it.
import { useCallback, useRef } from 'react';
import { releaseMediaElement } from '@/lib/mediaElements';

export function useReleasedOnUnmount(): (element: HTMLMediaElement | null) => void {
  const held = useRef<HTMLMediaElement | null>(null);
  return useCallback((element: HTMLMediaElement | null) => {
    if (element) held.current = element;
    else if (held.current) {
      releaseMediaElement(held.current);
      held.current = null;
    }
  }, []);
}
