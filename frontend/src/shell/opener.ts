// Opening URLs and paths with the system's opener, and the system's privacy panes.
import { invokeRequired, isDesktopShell, ShellUnavailableError } from './invoker';

export type OpenTargetKind = 'link' | 'channelAuthorization' | 'downloadLocation' | 'privacyPane';

function openInNewBrowsingContext(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}

/** Opens a URL or a path with the system's opener inside the shell, in a new tab outside it. */
export async function openExternal(value: string, kind: OpenTargetKind = 'link'): Promise<void> {
  const target = value.trim();
  if (!target) throw new Error('URL is required');
  if (!isDesktopShell()) {
    if (kind === 'privacyPane') throw new ShellUnavailableError('open_path');
    openInNewBrowsingContext(target);
    return;
  }
  try {
    await invokeRequired('open_path', { path: target });
  } catch (error) {
    if (kind === 'link' || kind === 'channelAuthorization') {
      openInNewBrowsingContext(target);
      return;
    }
    throw error;
  }
}

export type PrivacyPane = 'screenCapture' | 'microphone' | 'camera' | 'clipboard';

const MACOS_PRIVACY_PANES: Partial<Record<PrivacyPane, string>> = {
  screenCapture: 'x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture',
  microphone: 'x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone',
  camera: 'x-apple.systempreferences:com.apple.preference.security?Privacy_Camera',
};

const WINDOWS_PRIVACY_PANES: Record<PrivacyPane, string> = {
  screenCapture: 'ms-settings:privacy-graphicscapture',
  microphone: 'ms-settings:privacy-microphone',
  camera: 'ms-settings:privacy-webcam',
  clipboard: 'ms-settings:privacy-clipboard',
};

export type DesktopPlatform = 'macos' | 'windows' | 'linux' | 'other';

export function detectDesktopPlatform(userAgent = navigator.userAgent): DesktopPlatform {
  if (/Mac OS X|Macintosh/i.test(userAgent)) return 'macos';
  if (/Windows/i.test(userAgent)) return 'windows';
  if (/Linux|X11/i.test(userAgent)) return 'linux';
  return 'other';
}

/** The system settings URL of a privacy pane, or null when the system has no such pane. */
export function privacyPaneUrl(pane: PrivacyPane, platform = detectDesktopPlatform()): string | null {
  if (platform === 'macos') return MACOS_PRIVACY_PANES[pane] ?? null;
  if (platform === 'windows') return WINDOWS_PRIVACY_PANES[pane];
  return null;
}

export type PrivacyPaneOutcome = 'opened' | 'unavailable';

/**
 * Opens a system privacy pane inside the shell. 'unavailable' means the system offers no such
 * pane (or the page runs outside the shell): the caller shows its message instead.
 */
export async function openPrivacyPane(
  pane: PrivacyPane,
  platform = detectDesktopPlatform(),
): Promise<PrivacyPaneOutcome> {
  const url = privacyPaneUrl(pane, platform);
  if (!url || !isDesktopShell()) return 'unavailable';
  await openExternal(url, 'privacyPane');
  return 'opened';
}
