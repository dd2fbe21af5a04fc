// The call's running time in seconds: from its start time when known (refreshed every second),
// else the elapsed seconds given.
import { useEffect, useState } from 'react';

export function elapsedFrom(startedAtMs: number, now: number): number {
  return Math.max(0, Math.floor((now - startedAtMs) / 1000));
}

export function useCallTimer(startedAtMs: number | undefined, elapsedSeconds: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (startedAtMs === undefined) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [startedAtMs]);
  return startedAtMs === undefined ? elapsedSeconds : elapsedFrom(startedAtMs, now);
}
