// F12, or Ctrl/Command + Shift + I, toggles the developer tools of this web view (shell only).
import { isDesktopShell, toggleWebviewDevtools } from '@/shell';

export function isDevtoolsShortcut(event: KeyboardEvent): boolean {
  if (event.key === 'F12') return true;
  return (event.ctrlKey || event.metaKey) && event.shiftKey && event.key.toLowerCase() === 'i';
}

export async function toggleDevtools(): Promise<void> {
  try {
    await toggleWebviewDevtools();
  } catch (error) {
    console.warn('開啟 DevTools 失敗：', error);
  }
}

let registered = false;

export function registerDevtoolsHotkeys(target: Window = window): void {
  if (registered || !isDesktopShell()) return;
  registered = true;
  target.addEventListener('keydown', (event: KeyboardEvent) => {
    if (!isDevtoolsShortcut(event)) return;
    event.preventDefault();
    void toggleDevtools();
  });
}
