// Work the user does not see at once (a refresh, a check) held until the page has painted what it
// has just rendered: the next frame, then a task after it, as the frame's paint runs between the
// two. A page that draws no frames (hidden, or with no animation frames) goes on after a short
// bound instead.

/** The bound on the wait for a frame. */
export const PAINT_WAIT_LIMIT_MS = 100;

export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(bound);
      resolve();
    };
    const bound = setTimeout(finish, PAINT_WAIT_LIMIT_MS);
    if (typeof requestAnimationFrame === 'function' && document.visibilityState === 'visible')
      requestAnimationFrame(() => setTimeout(finish, 0));
    else setTimeout(finish, 0);
  });
}
