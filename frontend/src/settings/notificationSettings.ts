// The device's message-sound settings under "device-notification-settings"; a device without
// them takes the older per-tenant "notificationSound" choice.
import { create } from 'zustand';
import { readStoredJson, writeStoredJson } from './storedJson';

export const DEVICE_NOTIFICATION_SETTINGS_KEY = 'device-notification-settings';
export const TENANT_SETTINGS_PREFIX = 'tenant-settings-';

export const MESSAGE_SOUND_IDS = Array.from({ length: 10 }, (_, i) => `system-${i + 1}`);
export const DEFAULT_MESSAGE_SOUND_ID = 'system-1';

export interface DeviceNotificationSettings {
  messageSoundEnabled: boolean;
  messageSoundId: string;
}

export function normalizeNotificationSettings(value: unknown): DeviceNotificationSettings {
  const record =
    value && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  return {
    messageSoundEnabled:
      typeof record.messageSoundEnabled === 'boolean' ? record.messageSoundEnabled : true,
    messageSoundId:
      typeof record.messageSoundId === 'string' && MESSAGE_SOUND_IDS.includes(record.messageSoundId)
        ? record.messageSoundId
        : DEFAULT_MESSAGE_SOUND_ID,
  };
}

export function readNotificationSettings(tenantId?: string | null): DeviceNotificationSettings {
  const stored = readStoredJson(DEVICE_NOTIFICATION_SETTINGS_KEY);
  if (stored.present) return normalizeNotificationSettings(stored.value);
  const settings = normalizeNotificationSettings(null);
  if (tenantId) {
    const tenant = readStoredJson(TENANT_SETTINGS_PREFIX + tenantId).value as {
      notificationSound?: unknown;
    } | null;
    if (typeof tenant?.notificationSound === 'boolean')
      settings.messageSoundEnabled = tenant.notificationSound;
  }
  return settings;
}

export function writeNotificationSettings(
  patch: Partial<DeviceNotificationSettings>,
  tenantId?: string | null,
): DeviceNotificationSettings {
  const next = normalizeNotificationSettings({ ...readNotificationSettings(tenantId), ...patch });
  writeStoredJson(DEVICE_NOTIFICATION_SETTINGS_KEY, next);
  useNotificationSettingsStore.setState({ settings: next });
  return next;
}

interface NotificationSettingsState {
  settings: DeviceNotificationSettings;
  reload(tenantId?: string | null): void;
}

export const useNotificationSettingsStore = create<NotificationSettingsState>((set) => ({
  settings: readNotificationSettings(),
  reload: (tenantId) => set({ settings: readNotificationSettings(tenantId) }),
}));
