// Which rooms the user is looking at: the rooms whose chat window is on screen (each mounted
// window counts while it shows its conversation), while the page is visible and "main" is not
// hidden. A room open in the store but on no screen (another view is shown, "main" is hidden)
// is not looked at.
import { useEffect, useMemo, useState } from 'react';
import { create } from 'zustand';
import { mainWindowState, onMainWindowStateChange } from '../incoming/mainWindowState';

interface ShownRoomsState {
  /** Mounted windows per room. */
  counts: Record<string, number>;
}

const useShownRoomsStore = create<ShownRoomsState>(() => ({ counts: {} }));

function count(roomId: string, by: number): void {
  const counts = { ...useShownRoomsStore.getState().counts };
  const next = (counts[roomId] ?? 0) + by;
  if (next > 0) counts[roomId] = next;
  else delete counts[roomId];
  useShownRoomsStore.setState({ counts });
}

/** A window shows the room's conversation; answers the function that takes it away. */
export function showRoom(roomId: string): () => void {
  count(roomId, 1);
  let shown = true;
  return () => {
    if (!shown) return;
    shown = false;
    count(roomId, -1);
  };
}

/** The page is seen: visible, and "main" is not hidden. */
export function pageWatched(): boolean {
  return document.visibilityState === 'visible' && mainWindowState() !== 'hidden';
}

export function isRoomWatched(roomId: string): boolean {
  return pageWatched() && (useShownRoomsStore.getState().counts[roomId] ?? 0) > 0;
}

function usePageWatched(): boolean {
  const [watched, setWatched] = useState(pageWatched);
  useEffect(() => {
    const update = () => setWatched(pageWatched());
    document.addEventListener('visibilitychange', update);
    const stop = onMainWindowStateChange(update);
    update();
    return () => {
      document.removeEventListener('visibilitychange', update);
      stop();
    };
  }, []);
  return watched;
}

/** The rooms the user is looking at (none while the page is not seen). */
export function useWatchedRoomIds(): readonly string[] {
  const counts = useShownRoomsStore((state) => state.counts);
  const watched = usePageWatched();
  return useMemo(() => (watched ? Object.keys(counts).sort() : []), [counts, watched]);
}

/** Counts the calling window as showing its room while it is mounted and `shown`. */
export function useShowRoom(roomId: string, shown: boolean): void {
  useEffect(() => (shown ? showRoom(roomId) : undefined), [roomId, shown]);
}
