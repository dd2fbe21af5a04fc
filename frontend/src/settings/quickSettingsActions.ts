// What the quick-settings controls do: each change goes to the shell first and is stored only
// when the shell took it (outside the shell, where nothing can be registered, it is stored).
import { translate } from '@/i18n';
import {
  DESKTOP_SETTING_UNSUPPORTED,
  registerScreenshotShortcut,
  registerToggleMainWindowShortcut,
  requestNotificationPermission,
  setLaunchAtLoginEnabled,
} from '@/shell';
import {
  raiseDesktopSettingsSignal,
  readDesktopSettings,
  writeDesktopSettings,
} from './desktopSettings';

export type ActionOutcome = { ok: true } | { ok: false; error: string };

export type ShortcutKind = 'toggleMainWindowShortcut' | 'screenshotShortcut';

const FAILURE_KEYS: Record<ShortcutKind, string> = {
  toggleMainWindowShortcut: 'layout:switcher.settingsModal.errors.shortcutFailed',
  screenshotShortcut: 'layout:switcher.settingsModal.errors.screenshotShortcutFailed',
};

function failure(error: string | undefined, fallbackKey: string): ActionOutcome {
  const text = error?.trim();
  return { ok: false, error: text ? text : translate(fallbackKey) };
}

export async function saveShortcut(kind: ShortcutKind, value: string): Promise<ActionOutcome> {
  const shortcut = value.trim();
  if (!shortcut) return { ok: false, error: translate(FAILURE_KEYS[kind]) };
  const current = readDesktopSettings();
  const other =
    kind === 'toggleMainWindowShortcut'
      ? current.screenshotShortcut
      : current.toggleMainWindowShortcut;
  if (shortcut.toLowerCase() === other.trim().toLowerCase()) {
    return { ok: false, error: translate('layout:switcher.settingsModal.errors.shortcutConflict') };
  }
  const register =
    kind === 'toggleMainWindowShortcut'
      ? registerToggleMainWindowShortcut
      : registerScreenshotShortcut;
  const result = await register(shortcut);
  if (!result.ok && result.error !== DESKTOP_SETTING_UNSUPPORTED)
    return failure(result.error, FAILURE_KEYS[kind]);
  writeDesktopSettings({ [kind]: shortcut });
  if (kind === 'screenshotShortcut') raiseDesktopSettingsSignal();
  return { ok: true };
}

export async function saveLaunchAtLogin(enabled: boolean): Promise<ActionOutcome> {
  const result = await setLaunchAtLoginEnabled(enabled);
  if (!result.ok)
    return failure(result.error, 'layout:switcher.settingsModal.errors.launchAtLoginFailed');
  writeDesktopSettings({ launchAtLogin: enabled });
  return { ok: true };
}

export async function saveSystemNotification(enabled: boolean): Promise<ActionOutcome> {
  if (!enabled) {
    writeDesktopSettings({ systemNotificationEnabled: false });
    return { ok: true };
  }
  const permission = await requestNotificationPermission();
  if (permission !== 'granted') {
    writeDesktopSettings({ systemNotificationEnabled: false });
    return {
      ok: false,
      error: translate('layout:switcher.settingsModal.errors.notificationPermissionDenied'),
    };
  }
  writeDesktopSettings({ systemNotificationEnabled: true });
  return { ok: true };
}
