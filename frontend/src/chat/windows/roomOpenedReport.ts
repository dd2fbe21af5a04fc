// The messages view's report that the room named in its route (`chatRoomId`) is open, for
// whoever sent the user there and waits to hand the room something.
type Listener = (roomId: string) => void;

const listeners = new Set<Listener>();

export function reportRoomOpened(roomId: string): void {
  for (const listener of [...listeners]) listener(roomId);
}

/** Hears every report until the returned function is called. */
export function onRoomOpened(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
