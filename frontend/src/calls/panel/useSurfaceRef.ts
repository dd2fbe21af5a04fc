// A stable ref callback that reports one participant's camera surface element.
import { useCallback } from 'react';

export function useSurfaceRef(
  identity: string,
  report: ((identity: string, element: HTMLElement | null) => void) | undefined,
): (element: HTMLElement | null) => void {
  return useCallback(
    (element: HTMLElement | null) => report?.(identity, element),
    [identity, report],
  );
}
