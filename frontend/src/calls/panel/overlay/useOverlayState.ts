// The state a call-share window shows: the stored one at first, then each update of the main
// window; the page itself is made transparent around the window's content.
import { useEffect, useState } from 'react';
import { SHELL_EVENTS, subscribeShellEvent } from '@/shell';
import { mergeOverlayState, readStoredOverlayState, type CallOverlayState } from './overlayState';

export function useOverlayState(): CallOverlayState {
  const [state, setState] = useState(readStoredOverlayState);
  useEffect(() => {
    const root = document.documentElement;
    root.style.background = 'transparent';
    document.body.style.background = 'transparent';
    return subscribeShellEvent<CallOverlayState>(SHELL_EVENTS.callShareOverlayState, (next) => {
      if (next && typeof next === 'object' && Array.isArray(next.participants)) {
        setState((previous) => mergeOverlayState(previous, next));
      }
    });
  }, []);
  return state;
}
