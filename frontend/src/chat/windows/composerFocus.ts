// Puts the keyboard into a room window's composer.
export function focusRoomComposer(roomId: string): boolean {
  const composer = document.querySelector<HTMLTextAreaElement>(
    `[data-room-id="${CSS.escape(roomId)}"] [data-testid="composer"] textarea`,
  );
  composer?.focus();
  return composer !== null;
}
