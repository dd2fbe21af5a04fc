// The device's desktop settings under "desktop-settings": the two global shortcuts, the
// language, launch at login and system notifications. Every read and write is normalised.
import { create } from 'zustand';
import { DEFAULT_LANGUAGE, isAppLanguage, type AppLanguage } from '@/i18n/languages';
import { isReservedAccelerator } from './accelerators';
import { isMacPlatform } from './platform';
import { readStoredJson, writeStoredJson } from './storedJson';

export const DESKTOP_SETTINGS_KEY = 'desktop-settings';

export interface DesktopSettings {
  toggleMainWindowShortcut: string;
  screenshotShortcut: string;
  locale: AppLanguage;
  launchAtLogin: boolean;
  systemNotificationEnabled: boolean;
}

export const DEFAULT_TOGGLE_MAIN_WINDOW_SHORTCUT = 'Ctrl+Alt+S';

export function defaultScreenshotShortcut(mac: boolean = isMacPlatform()): string {
  return mac ? 'Command+Control+A' : 'Ctrl+Alt+A';
}

export function defaultDesktopSettings(mac: boolean = isMacPlatform()): DesktopSettings {
  return {
    toggleMainWindowShortcut: DEFAULT_TOGGLE_MAIN_WINDOW_SHORTCUT,
    screenshotShortcut: defaultScreenshotShortcut(mac),
    locale: DEFAULT_LANGUAGE,
    launchAtLogin: false,
    systemNotificationEnabled: true,
  };
}

// Earlier defaults of the toggle shortcut; a stored one of these reads as today's default.
const OLD_TOGGLE_DEFAULTS = new Set(['CommandOrControl+Shift+A', 'Ctrl+Shift+A', 'Ctrl+Alt+A']);

function shortcutOr(value: unknown, fallback: string): string {
  if (typeof value !== 'string') return fallback;
  const trimmed = value.trim();
  return trimmed && !isReservedAccelerator(trimmed) ? trimmed : fallback;
}

export function normalizeDesktopSettings(
  value: unknown,
  mac: boolean = isMacPlatform(),
): DesktopSettings {
  const defaults = defaultDesktopSettings(mac);
  if (!value || typeof value !== 'object' || Array.isArray(value)) return defaults;
  const record = value as Record<string, unknown>;
  return {
    toggleMainWindowShortcut: shortcutOr(
      record.toggleMainWindowShortcut,
      defaults.toggleMainWindowShortcut,
    ),
    screenshotShortcut: shortcutOr(record.screenshotShortcut, defaults.screenshotShortcut),
    locale: isAppLanguage(record.locale) ? record.locale : defaults.locale,
    launchAtLogin:
      typeof record.launchAtLogin === 'boolean' ? record.launchAtLogin : defaults.launchAtLogin,
    systemNotificationEnabled:
      typeof record.systemNotificationEnabled === 'boolean'
        ? record.systemNotificationEnabled
        : defaults.systemNotificationEnabled,
  };
}

export function readDesktopSettings(mac: boolean = isMacPlatform()): DesktopSettings {
  const stored = readStoredJson(DESKTOP_SETTINGS_KEY).value;
  const settings = normalizeDesktopSettings(stored, mac);
  const storedToggle = (stored as { toggleMainWindowShortcut?: unknown } | null)
    ?.toggleMainWindowShortcut;
  if (typeof storedToggle === 'string' && OLD_TOGGLE_DEFAULTS.has(storedToggle.trim())) {
    settings.toggleMainWindowShortcut = DEFAULT_TOGGLE_MAIN_WINDOW_SHORTCUT;
  }
  return settings;
}

/** Merges `patch` into the current settings, stores the outcome and answers it. */
export function writeDesktopSettings(
  patch: Partial<DesktopSettings>,
  mac: boolean = isMacPlatform(),
): DesktopSettings {
  const next = normalizeDesktopSettings({ ...readDesktopSettings(mac), ...patch }, mac);
  writeStoredJson(DESKTOP_SETTINGS_KEY, next);
  useDesktopSettingsStore.setState({ settings: next });
  return next;
}

interface DesktopSettingsState {
  settings: DesktopSettings;
  reload(): void;
}

export const useDesktopSettingsStore = create<DesktopSettingsState>((set) => ({
  settings: readDesktopSettings(),
  reload: () => set({ settings: readDesktopSettings() }),
}));

// Raised when quick settings store a new screenshot shortcut, so what shows it re-reads it.
export const DESKTOP_SETTINGS_SIGNAL = 'lumo:desktop-settings-changed';

export function raiseDesktopSettingsSignal(): void {
  window.dispatchEvent(new CustomEvent(DESKTOP_SETTINGS_SIGNAL));
}

export function onDesktopSettingsSignal(handler: () => void): () => void {
  window.addEventListener(DESKTOP_SETTINGS_SIGNAL, handler);
  return () => window.removeEventListener(DESKTOP_SETTINGS_SIGNAL, handler);
}
