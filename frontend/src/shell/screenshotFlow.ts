// The page's half of a native screenshot: start a session, let the user select and annotate in
// the shell's overlay, confirm, then copy the image and, from a composer, attach or send it.
// A session that is not confirmed is always cancelled.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { writeImageClipboard } from './clipboard';
import { isDesktopShell } from './invoker';
import { openPrivacyPane } from './opener';
import {
  CaptureScreenError,
  cancelScreenshotSession,
  confirmScreenshotSelection,
  normalizeCaptureError,
  openNativeScreenshotOverlay,
  startScreenshotSession,
} from './screenshot';
import type { ClipboardWriteFailure, ScreenshotCaptureResult } from './shellTypes';

export interface ScreenshotNotifier {
  success(message: string): void;
  warning(message: string): void;
  error(message: string): void;
}

export const toastNotifier: ScreenshotNotifier = {
  success: (message) => toast.success(message),
  warning: (message) => toast.warning(message),
  error: (message) => toast.error(message),
};

export interface ScreenshotFlowDeps {
  notify: ScreenshotNotifier;
  t: (key: string, options?: Record<string, unknown>) => string;
  now: () => number;
}

const defaultDeps = (): ScreenshotFlowDeps => ({ notify: toastNotifier, t: translate, now: Date.now });

function overlayLabels(t: ScreenshotFlowDeps['t']) {
  return {
    confirm: t('chat:screenshot.confirm'),
    cancel: t('chat:screenshot.cancel'),
    reset: t('chat:screenshot.reset'),
    send: t('chat:screenshot.send'),
  };
}

type CaptureOutcome =
  | { status: 'confirmed'; action: 'preview' | 'send'; image: ScreenshotCaptureResult }
  | { status: 'cancelled' }
  | { status: 'noDisplay' };

/** Start, overlay and confirm; the session is cancelled on every path that does not confirm. */
async function captureWithOverlay(
  hideCurrentWindow: boolean,
  allowSend: boolean,
  t: ScreenshotFlowDeps['t'],
): Promise<CaptureOutcome> {
  const session = await startScreenshotSession({ hideCurrentWindow });
  let confirmed = false;
  try {
    if (!session.displays || session.displays.length === 0) return { status: 'noDisplay' };
    const answer = await openNativeScreenshotOverlay({
      sessionId: session.sessionId,
      labels: overlayLabels(t),
      allowSend,
    });
    if (answer.status !== 'confirmed') return { status: 'cancelled' };
    const image = await confirmScreenshotSelection({
      sessionId: session.sessionId,
      displayId: answer.displayId,
      rect: answer.rect,
      annotations: answer.annotations,
    });
    confirmed = true;
    return { status: 'confirmed', action: answer.action, image };
  } finally {
    if (!confirmed) await cancelScreenshotSession(session.sessionId);
  }
}

function captureErrorText(error: CaptureScreenError, t: ScreenshotFlowDeps['t']): string {
  if (error.code === 'permissionDenied') return t('chat:screenshot.errors.permissionDenied');
  return error.message || t('chat:screenshot.errors.captureFailed');
}

export type GlobalScreenshotResult =
  | { status: 'ignored' }
  | { status: 'cancelled' }
  | { status: 'copied' }
  | { status: 'clipboardFailed'; failure: ClipboardWriteFailure }
  | { status: 'failed'; error: CaptureScreenError };

let globalCaptureRunning = false;

/**
 * The screenshot shortcut when no chat window takes it: capture without hiding, no send button,
 * and copy the result to the clipboard. A second shortcut while one runs is ignored.
 */
export async function runGlobalScreenshotCapture(
  overrides: Partial<ScreenshotFlowDeps> = {},
): Promise<GlobalScreenshotResult> {
  if (globalCaptureRunning) return { status: 'ignored' };
  const deps = { ...defaultDeps(), ...overrides };
  globalCaptureRunning = true;
  try {
    const outcome = await captureWithOverlay(false, false, deps.t);
    if (outcome.status !== 'confirmed') return { status: 'cancelled' };
    const failure = await writeImageClipboard(outcome.image.dataUrl);
    if (failure) {
      deps.notify.warning(deps.t('chat:screenshot.warnings.clipboardOnlyFailed'));
      return { status: 'clipboardFailed', failure };
    }
    deps.notify.success(deps.t('chat:screenshot.copiedToClipboard'));
    return { status: 'copied' };
  } catch (error) {
    const normalized = normalizeCaptureError(error);
    deps.notify.error(captureErrorText(normalized, deps.t));
    return { status: 'failed', error: normalized };
  } finally {
    globalCaptureRunning = false;
  }
}

/** A screenshot joining a composer's pending attachments, or one the composer already holds. */
export interface ScreenshotAttachment {
  file: File;
  type: 'image' | 'video';
  source: 'screenshot' | 'upload';
  /** Pixels of a screenshot; 0 when not known. */
  width: number;
  height: number;
}

/** What the screenshot flow needs of a chat composer. */
export interface ScreenshotComposer {
  readonly isReadOnly: boolean;
  /** The composer's option to hide the window while capturing (off unless the user turns it on). */
  readonly hideWindowWhileCapturing: boolean;
  getDraftText(): string;
  sendText(text: string): Promise<void>;
  getPendingAttachments(): ScreenshotAttachment[];
  /** Sends attachments; false when the composer refused to send them. */
  sendAttachments(attachments: ScreenshotAttachment[]): Promise<boolean>;
  addPendingAttachment(attachment: ScreenshotAttachment): void;
}

export interface ComposerCaptureOptions {
  hideCurrentWindow?: boolean;
  allowSend?: boolean;
  /** Only copy the image (the shortcut routed to a read-only composer). */
  clipboardOnly?: boolean;
}

export type ComposerScreenshotResult =
  | { status: 'ignored' }
  | { status: 'unsupported' }
  | { status: 'noDisplay' }
  | { status: 'cancelled' }
  | { status: 'copied' }
  | { status: 'attached'; attachment: ScreenshotAttachment }
  | { status: 'sent'; attachment: ScreenshotAttachment }
  | { status: 'failed'; error: CaptureScreenError };

const runningComposers = new WeakSet<ScreenshotComposer>();

function clipboardWarning(failure: ClipboardWriteFailure, t: ScreenshotFlowDeps['t']): string {
  if (failure.requiresSecureContext) return t('chat:screenshot.warnings.clipboardSecureContext');
  if (failure.message) {
    return t('chat:screenshot.warnings.clipboardFailedWithDetail', { detail: failure.message });
  }
  return t('chat:screenshot.warnings.clipboardFailed');
}

async function offerScreenRecordingSettings(deps: ScreenshotFlowDeps): Promise<void> {
  try {
    const outcome = await openPrivacyPane('screenCapture');
    if (outcome === 'unavailable') {
      deps.notify.warning(deps.t('chat:screenshot.errors.permissionSettingsUnavailable'));
    }
  } catch {
    deps.notify.warning(deps.t('chat:screenshot.errors.permissionSettingsUnavailable'));
  }
}

/** The composer's screenshot button, or the shortcut routed to the active chat window. */
export async function runComposerScreenshotCapture(
  composer: ScreenshotComposer,
  options: ComposerCaptureOptions = {},
  overrides: Partial<ScreenshotFlowDeps> = {},
): Promise<ComposerScreenshotResult> {
  const deps = { ...defaultDeps(), ...overrides };
  const clipboardOnly = options.clipboardOnly ?? false;
  if (runningComposers.has(composer)) return { status: 'ignored' };
  if (composer.isReadOnly && !clipboardOnly) return { status: 'ignored' };
  if (!isDesktopShell()) {
    deps.notify.error(deps.t('chat:screenshot.errors.desktopOnly'));
    return { status: 'unsupported' };
  }
  const hideCurrentWindow = options.hideCurrentWindow ?? composer.hideWindowWhileCapturing;
  const allowSend = options.allowSend ?? !composer.isReadOnly;
  runningComposers.add(composer);
  try {
    const outcome = await captureWithOverlay(hideCurrentWindow, allowSend, deps.t);
    if (outcome.status === 'noDisplay') {
      deps.notify.error(deps.t('chat:screenshot.errors.noDisplay'));
      return { status: 'noDisplay' };
    }
    if (outcome.status === 'cancelled') return { status: 'cancelled' };
    const { image, action } = outcome;

    if (clipboardOnly) {
      const failure = await writeImageClipboard(image.dataUrl);
      if (failure) deps.notify.warning(deps.t('chat:screenshot.warnings.clipboardOnlyFailed'));
      else deps.notify.success(deps.t('chat:screenshot.copiedToClipboard'));
      return { status: 'copied' };
    }

    const attachment: ScreenshotAttachment = {
      file: new File([image.blob], `screenshot-${deps.now()}.png`, { type: 'image/png' }),
      type: 'image',
      source: 'screenshot',
      width: image.width,
      height: image.height,
    };
    const failure = await writeImageClipboard(image.dataUrl);
    if (failure) deps.notify.warning(clipboardWarning(failure, deps.t));

    if (action === 'send' && allowSend) {
      try {
        const text = composer.getDraftText().trim();
        if (text) await composer.sendText(text);
        const sent = await composer.sendAttachments([...composer.getPendingAttachments(), attachment]);
        if (!sent) throw new Error(deps.t('chat:screenshot.errors.sendFailed'));
        return { status: 'sent', attachment };
      } catch (error) {
        composer.addPendingAttachment(attachment);
        const message = error instanceof Error && error.message ? error.message : '';
        deps.notify.error(message || deps.t('chat:screenshot.errors.sendFailed'));
        return { status: 'attached', attachment };
      }
    }
    composer.addPendingAttachment(attachment);
    return { status: 'attached', attachment };
  } catch (error) {
    const normalized = normalizeCaptureError(error);
    deps.notify.error(captureErrorText(normalized, deps.t));
    if (normalized.code === 'permissionDenied') await offerScreenRecordingSettings(deps);
    return { status: 'failed', error: normalized };
  } finally {
    runningComposers.delete(composer);
  }
}
