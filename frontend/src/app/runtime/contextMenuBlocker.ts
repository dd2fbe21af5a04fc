// Inside the shell the web view's own context menu is suppressed, except inside elements that
// opt in with data-lumo-native-context-menu="allow".
import { createLogger } from '@/lib/logger';
import { isDesktopShell } from '@/shell';

const log = createLogger('ContextMenu');
export const NATIVE_CONTEXT_MENU_ATTRIBUTE = 'data-lumo-native-context-menu';
const ALLOW_SELECTOR = `[${NATIVE_CONTEXT_MENU_ATTRIBUTE}="allow"]`;

function allowsNativeMenu(event: MouseEvent): boolean {
  const candidates: EventTarget[] = [event.target, ...(event.composedPath?.() ?? [])].filter(
    (item): item is EventTarget => item !== null,
  );
  return candidates.some(
    (item) => item instanceof Element && item.closest(ALLOW_SELECTOR) !== null,
  );
}

/** Decides one right click; exported for tests. */
export function handleContextMenu(event: MouseEvent): void {
  if (event.defaultPrevented) {
    log.debug('handled by the application');
    return;
  }
  if (allowsNativeMenu(event)) {
    log.debug('native menu allowed');
    return;
  }
  event.preventDefault();
  log.debug('native menu suppressed');
}

let registered = false;

export function registerNativeContextMenuBlocker(target: Window = window): void {
  if (registered || !isDesktopShell()) return;
  registered = true;
  target.addEventListener('contextmenu', handleContextMenu);
}
