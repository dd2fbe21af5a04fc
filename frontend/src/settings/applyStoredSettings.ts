// At every account change the stored desktop settings reach the shell: the two global
// shortcuts, launch at login, and the interface language.
import { createLogger } from '@/lib/logger';
import {
  isDesktopShell,
  registerScreenshotShortcut,
  registerToggleMainWindowShortcut,
  setLaunchAtLoginEnabled,
} from '@/shell';
import { applyLanguage, readAppLocale } from './appLocale';
import { readDesktopSettings } from './desktopSettings';

const log = createLogger('AppShellDiagnostics');

export async function applyStoredDesktopSettings(): Promise<void> {
  const settings = readDesktopSettings();
  const toggle = settings.toggleMainWindowShortcut.trim();
  if (toggle) {
    const result = await registerToggleMainWindowShortcut(toggle);
    if (!result.ok)
      log.warn('register toggle main window shortcut failed', {
        shortcut: toggle,
        error: result.error,
      });
  }
  if (isDesktopShell()) {
    const screenshot = settings.screenshotShortcut.trim();
    const result = await registerScreenshotShortcut(screenshot);
    if (!result.ok)
      log.warn('register screenshot shortcut failed', {
        shortcut: screenshot,
        error: result.error,
      });
  }
  const launch = await setLaunchAtLoginEnabled(settings.launchAtLogin);
  if (!launch.ok) log.warn('sync launch at login setting failed', launch.error);
  await applyLanguage(readAppLocale() ?? settings.locale);
}
