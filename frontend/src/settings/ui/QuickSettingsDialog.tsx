// The quick-settings dialog: the two global shortcuts, the language, launch at login, the
// message sound and system notifications.
import * as Dialog from '@radix-ui/react-dialog';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuthStore } from '@/auth/authStore';
import { notificationSoundService } from '@/chat/sound/notificationSoundService';
import { LANGUAGE_LABELS, SUPPORTED_LANGUAGES, isAppLanguage } from '@/i18n/languages';
import { getLaunchAtLoginEnabled, getNotificationPermissionState } from '@/shell';
import { chooseAppLocale } from '../appLocale';
import {
  DEFAULT_TOGGLE_MAIN_WINDOW_SHORTCUT,
  defaultScreenshotShortcut,
  useDesktopSettingsStore,
} from '../desktopSettings';
import {
  MESSAGE_SOUND_IDS,
  useNotificationSettingsStore,
  writeNotificationSettings,
} from '../notificationSettings';
import {
  saveLaunchAtLogin,
  saveShortcut,
  saveSystemNotification,
  type ActionOutcome,
  type ShortcutKind,
} from '../quickSettingsActions';
import { useQuickSettingsStore } from '../quickSettingsStore';
import { ShortcutRecorder } from './ShortcutRecorder';

function Toggle(props: {
  label: string;
  checked: boolean;
  onChange(next: boolean): void;
  description?: string;
}) {
  return (
    <label className="flex items-start justify-between gap-3 text-sm">
      <span className="flex flex-col">
        <span>{props.label}</span>
        {props.description && <span className="text-xs text-slate-500">{props.description}</span>}
      </span>
      <input
        type="checkbox"
        role="switch"
        checked={props.checked}
        onChange={(event) => props.onChange(event.target.checked)}
      />
    </label>
  );
}

export function QuickSettingsDialog() {
  const { t } = useTranslation('layout');
  const open = useQuickSettingsStore((store) => store.open);
  const hide = useQuickSettingsStore((store) => store.hide);
  const settings = useDesktopSettingsStore((store) => store.settings);
  const reloadSettings = useDesktopSettingsStore((store) => store.reload);
  const sound = useNotificationSettingsStore((store) => store.settings);
  const reloadSound = useNotificationSettingsStore((store) => store.reload);
  const tenantId = useAuthStore((store) => store.tenantContext?.currentTenantId ?? null);
  const [error, setError] = useState<string | null>(null);
  const [permissionDenied, setPermissionDenied] = useState(false);

  useEffect(() => {
    if (!open) return;
    setError(null);
    reloadSettings();
    reloadSound(tenantId);
    void getNotificationPermissionState().then((state) => setPermissionDenied(state === 'denied'));
    // The shell's own state is read as the dialog opens; the toggle shows the stored setting.
    void getLaunchAtLoginEnabled();
  }, [open, reloadSettings, reloadSound, tenantId]);

  const report = useCallback(
    (outcome: ActionOutcome) => setError(outcome.ok ? null : outcome.error),
    [],
  );
  const record = useCallback(
    (kind: ShortcutKind, accelerator: string) => void saveShortcut(kind, accelerator).then(report),
    [report],
  );
  const recordToggle = useCallback(
    (value: string) => record('toggleMainWindowShortcut', value),
    [record],
  );
  const recordScreenshot = useCallback(
    (value: string) => record('screenshotShortcut', value),
    [record],
  );

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && hide()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed left-1/2 top-1/2 z-40 flex w-[30rem] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 rounded-lg bg-white p-5 shadow-xl"
        >
          <Dialog.Title className="font-semibold">{t('switcher.settingsModal.title')}</Dialog.Title>
          {(
            [
              ['toggleMainWindowShortcut', recordToggle, DEFAULT_TOGGLE_MAIN_WINDOW_SHORTCUT],
              ['screenshotShortcut', recordScreenshot, defaultScreenshotShortcut()],
            ] as const
          ).map(([kind, onRecorded, fallback]) => (
            <div key={kind} className="flex items-center justify-between gap-3 text-sm">
              <span>{t(`switcher.settingsModal.${kind}`)}</span>
              <span className="flex items-center gap-2">
                <ShortcutRecorder
                  label={t(`switcher.settingsModal.${kind}`)}
                  value={settings[kind]}
                  onRecorded={onRecorded}
                />
                <button
                  type="button"
                  className="text-xs text-sky-700"
                  onClick={() => onRecorded(fallback)}
                >
                  {t('switcher.settingsModal.restoreDefault')}
                </button>
              </span>
            </div>
          ))}
          <label className="flex items-center justify-between gap-3 text-sm">
            <span>{t('switcher.settingsModal.language')}</span>
            <select
              value={settings.locale}
              onChange={(event) => {
                if (isAppLanguage(event.target.value)) void chooseAppLocale(event.target.value);
              }}
              className="rounded border px-2 py-1"
            >
              {SUPPORTED_LANGUAGES.map((language) => (
                <option key={language} value={language}>
                  {LANGUAGE_LABELS[language]}
                </option>
              ))}
            </select>
          </label>
          <Toggle
            label={t('switcher.settingsModal.launchAtLogin')}
            checked={settings.launchAtLogin}
            onChange={(next) => void saveLaunchAtLogin(next).then(report)}
          />
          <Toggle
            label={t('switcher.settingsModal.messageSound')}
            checked={sound.messageSoundEnabled}
            onChange={(next) => writeNotificationSettings({ messageSoundEnabled: next }, tenantId)}
          />
          <label className="flex items-center justify-between gap-3 text-sm">
            <span>{t('switcher.settingsModal.messageSoundChoice')}</span>
            <select
              value={sound.messageSoundId}
              disabled={!sound.messageSoundEnabled}
              onChange={(event) => {
                const next = writeNotificationSettings(
                  { messageSoundId: event.target.value },
                  tenantId,
                );
                void notificationSoundService().previewSound(next.messageSoundId);
              }}
              className="rounded border px-2 py-1"
            >
              {MESSAGE_SOUND_IDS.map((id, index) => (
                <option key={id} value={id}>
                  {t('switcher.settingsModal.soundName', { index: index + 1 })}
                </option>
              ))}
            </select>
          </label>
          <Toggle
            label={t('switcher.settingsModal.systemNotification.title')}
            description={
              permissionDenied
                ? t('switcher.settingsModal.systemNotification.permissionDenied')
                : t('switcher.settingsModal.systemNotification.description')
            }
            checked={settings.systemNotificationEnabled}
            onChange={(next) => void saveSystemNotification(next).then(report)}
          />
          {error && (
            <p role="alert" className="text-sm text-red-600">
              {error}
            </p>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
