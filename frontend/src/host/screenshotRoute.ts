// The chat window's claim on the screenshot shortcut: the chat feature registers a route that
// sends the shortcut to the active chat window's composer; the application's shortcut handler
// tries it before the global capture.

/** Answers true when it handled the shortcut (the active room is open in a chat window). */
export type ScreenshotShortcutRoute = () => boolean | Promise<boolean>;

let chatWindowRoute: ScreenshotShortcutRoute | null = null;

export function setChatWindowScreenshotRoute(route: ScreenshotShortcutRoute | null): void {
  chatWindowRoute = route;
}

export function chatWindowScreenshotRoute(): ScreenshotShortcutRoute | null {
  return chatWindowRoute;
}
