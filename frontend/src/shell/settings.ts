// Desktop settings: shortcuts, launch at login and notifications.
import {
  callCommand,
  errorMessage,
  getShellInvoke,
  isDesktopShell,
  type CommandArgsParameter,
  type ShellCommand,
} from './invoker';
import type { DesktopSettingResult, MessageNotificationPayload, NotificationPermissionState } from './shellTypes';

export const DESKTOP_SETTING_UNSUPPORTED = '目前環境不支援桌面原生設定';

/** Maps a failed settings call to the text shown to the user. */
export function desktopSettingErrorText(error: unknown): string {
  const message = errorMessage(error);
  if (message.includes("reading 'invoke'") || message.includes('reading "invoke"')) {
    return DESKTOP_SETTING_UNSUPPORTED;
  }
  return message.trim() ? message : 'unknown error';
}

export async function invokeDesktopSetting<C extends ShellCommand>(
  command: C,
  ...args: CommandArgsParameter<C>
): Promise<DesktopSettingResult> {
  if (!isDesktopShell()) return { ok: false, error: DESKTOP_SETTING_UNSUPPORTED };
  try {
    const invoke = await getShellInvoke();
    if (!invoke) return { ok: false, error: DESKTOP_SETTING_UNSUPPORTED };
    await callCommand(invoke, command, ...args);
    return { ok: true };
  } catch (error) {
    return { ok: false, error: desktopSettingErrorText(error) };
  }
}

export function registerToggleMainWindowShortcut(shortcut: string): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('register_toggle_main_window_shortcut', { shortcut });
}

export function registerScreenshotShortcut(shortcut: string): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('register_screenshot_shortcut', { shortcut });
}

export function setLaunchAtLoginEnabled(enabled: boolean): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('set_launch_at_login_enabled', { enabled });
}

export function showMessageNotification(
  payload: MessageNotificationPayload,
): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('show_message_notification', { payload });
}

/** Runs a reader that must never reject: any failure, synchronous ones included, gives `fallback`. */
async function readOrFallback<T>(
  command: 'get_launch_at_login_enabled' | 'get_notification_permission_state' | 'request_notification_permission',
  accept: (value: unknown) => value is T,
  fallback: T,
): Promise<T> {
  if (!isDesktopShell()) return fallback;
  try {
    const invoke = await getShellInvoke();
    if (!invoke) return fallback;
    const value: unknown = await callCommand(invoke, command);
    return accept(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

const isBoolean = (value: unknown): value is boolean => typeof value === 'boolean';
const isPermissionState = (value: unknown): value is NotificationPermissionState =>
  typeof value === 'string' && value.length > 0;

export function getLaunchAtLoginEnabled(): Promise<boolean> {
  return readOrFallback('get_launch_at_login_enabled', isBoolean, false);
}

export function getNotificationPermissionState(): Promise<NotificationPermissionState> {
  return readOrFallback('get_notification_permission_state', isPermissionState, 'unsupported');
}

export function requestNotificationPermission(): Promise<NotificationPermissionState> {
  return readOrFallback('request_notification_permission', isPermissionState, 'unsupported');
}
