// Where the screenshot shortcut goes: to the active chat window's composer when one has taken
// it (the chat feature registers that route in host/), else to the global capture.
import { chatWindowScreenshotRoute } from '@/host/screenshotRoute';
import { createLogger } from '@/lib/logger';
import { runGlobalScreenshotCapture, SHELL_EVENTS, subscribeShellEvent } from '@/shell';

const log = createLogger('AppShellDiagnostics');

export async function handleScreenshotShortcut(): Promise<void> {
  try {
    const chatWindowRoute = chatWindowScreenshotRoute();
    if (chatWindowRoute && (await chatWindowRoute())) return;
    const result = await runGlobalScreenshotCapture();
    if (result.status === 'failed') log.warn('global screenshot shortcut failed', result.error);
    if (result.status === 'clipboardFailed') {
      log.warn('write screenshot shortcut clipboard failed', result.failure.message);
    }
  } catch (error) {
    log.warn('global screenshot shortcut failed', error);
  }
}

/** Listens to the shell's screenshot shortcut; answers the function that stops listening. */
export function listenToScreenshotShortcut(): () => void {
  return subscribeShellEvent(
    SHELL_EVENTS.captureScreenshotShortcut,
    () => void handleScreenshotShortcut(),
    (error) => log.warn('subscribe screenshot shortcut failed', error),
  );
}
