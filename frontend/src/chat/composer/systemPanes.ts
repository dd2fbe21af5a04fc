// The system settings panes the composer sends the user to (microphone, screen recording,
// clipboard): opened through the shell where the system has one, else an alert says why not.
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import {
  ShellUnavailableError,
  detectDesktopPlatform,
  isDesktopShell,
  openExternal,
  privacyPaneUrl,
  type PrivacyPane,
} from '@/shell';

const log = createLogger('SystemPanes');

export type SystemPane = 'microphone' | 'screenRecording' | 'clipboard';

const PANES: Record<SystemPane, { pane: PrivacyPane; unsupported: string }> = {
  microphone: { pane: 'microphone', unsupported: 'microphoneUnsupported' },
  screenRecording: { pane: 'screenCapture', unsupported: 'screenRecordingUnsupported' },
  clipboard: { pane: 'clipboard', unsupported: 'clipboardUnsupported' },
};

const text = (key: string) => translate(`chat:composer.systemPanes.${key}`);

/** The pane's URL on this system, or the alert text that replaces it. */
export function systemPaneTarget(
  kind: SystemPane,
  userAgent = navigator.userAgent,
): { url: string } | { alert: string } {
  if (!isDesktopShell()) return { alert: text('desktopOnly') };
  const platform = detectDesktopPlatform(userAgent);
  const url =
    platform === 'macos' || platform === 'windows'
      ? privacyPaneUrl(PANES[kind].pane, platform)
      : null;
  return url ? { url } : { alert: text(PANES[kind].unsupported) };
}

/** Opens the pane; answers whether it opened (an alert told the user otherwise). */
export async function openSystemPane(
  kind: SystemPane,
  alert: (message: string) => void = (message) => window.alert(message),
): Promise<boolean> {
  const target = systemPaneTarget(kind);
  if ('alert' in target) {
    alert(target.alert);
    return false;
  }
  try {
    await openExternal(target.url, 'privacyPane');
    return true;
  } catch (error) {
    log.warn('system pane not opened', { kind, error: String(error) });
    if (error instanceof ShellUnavailableError) alert(text('noInvoker'));
    else alert(error instanceof Error && error.message ? error.message : text('openFailed'));
    return false;
  }
}
