// The composer's screenshot button: captures into this composer, and shows the stored screenshot
// shortcut (the settings store follows what quick settings save); the composer registers itself
// as the shortcut's target whether it shows the button or its compact menu.
import { Scissors } from 'lucide-react';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useDesktopSettingsStore } from '@/settings/desktopSettings';
import {
  captureIntoComposer,
  registerScreenshotComposer,
  type ComposerScreenshotTarget,
} from './composerScreenshot';

/** Makes the composer the screenshot shortcut's target while it is shown. */
export function useScreenshotComposer(target: ComposerScreenshotTarget): void {
  const { roomId, readOnly, send, sendHandler } = target;
  useEffect(
    () => registerScreenshotComposer({ roomId, readOnly, send, sendHandler }),
    [roomId, readOnly, send, sendHandler],
  );
}

export function ScreenshotButton({ target }: { target: ComposerScreenshotTarget }) {
  const { t } = useTranslation('chat');
  const shortcut = useDesktopSettingsStore((state) => state.settings.screenshotShortcut.trim());
  const { roomId, readOnly, send, sendHandler } = target;
  const label = shortcut
    ? t('composer.screenshotWithShortcut', { shortcut })
    : t('composer.screenshot');
  return (
    <button
      type="button"
      aria-label={t('composer.screenshot')}
      title={label}
      className="px-1 text-xl"
      onClick={() => void captureIntoComposer({ roomId, readOnly, send, sendHandler })}
    >
      <Scissors size={18} aria-hidden />
    </button>
  );
}
