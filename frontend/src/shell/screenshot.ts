// The screenshot commands: session, overlay, confirmation and cancellation.
import { base64ToBlob, pngDataUrl } from '@/lib/base64';
import {
  callCommand,
  errorMessage,
  getShellInvoke,
  isDesktopShell,
  type CommandAnswer,
  type CommandArgs,
  type ShellInvoke,
} from './invoker';
import type { ScreenshotAnnotation, ScreenshotCaptureResult, ScreenshotOverlayAnswer, ScreenshotOverlayLabels, ScreenshotRect, ScreenshotSession } from './shellTypes';

export type CaptureScreenErrorCode =
  | 'permissionDenied'
  | 'displayNotFound'
  | 'invalidRect'
  | 'captureFailed'
  | 'encodeFailed'
  | 'unsupportedPlatform'
  | 'invalidAnnotation'
  | 'invalidOutput'
  | 'captureTimeout';

export class CaptureScreenError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'CaptureScreenError';
    this.code = code;
  }
}

/** Turns whatever a screenshot command rejected with into a `CaptureScreenError`. */
export function normalizeCaptureError(error: unknown): CaptureScreenError {
  if (error instanceof CaptureScreenError) return error;
  if (error && typeof error === 'object' && typeof (error as { code?: unknown }).code === 'string') {
    const record = error as { code: string; message?: unknown };
    const code = record.code || 'captureFailed';
    const message =
      typeof record.message === 'string' && record.message ? record.message : code;
    return new CaptureScreenError(code, message);
  }
  const message = errorMessage(error);
  return new CaptureScreenError('captureFailed', message || '截图失败');
}

export const SCREENSHOT_START_TIMEOUT_MS = 15000;
export const SCREENSHOT_UNSUPPORTED_MESSAGE = '未检测到桌面环境，无法截图。';

async function screenshotInvoker(): Promise<ShellInvoke> {
  const invoke = isDesktopShell() ? await getShellInvoke() : null;
  if (!invoke) throw new CaptureScreenError('unsupportedPlatform', SCREENSHOT_UNSUPPORTED_MESSAGE);
  return invoke;
}

export interface StartScreenshotOptions {
  hideCurrentWindow?: boolean;
}

/**
 * Starts a capture session. The shell has 15000 ms to answer; a session that arrives later is
 * cancelled at once, since nobody is waiting for it any more.
 */
export async function startScreenshotSession(
  options: StartScreenshotOptions = {},
): Promise<ScreenshotSession> {
  const invoke = await screenshotInvoker();
  const command = 'start_screenshot_session';
  let timedOut = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const started: Promise<ScreenshotSession> = callCommand(invoke, command, {
    hideCurrentWindow: options.hideCurrentWindow ?? false,
  });
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      timedOut = true;
      reject(
        new CaptureScreenError(
          'captureTimeout',
          `截图命令 ${command} 超时（${SCREENSHOT_START_TIMEOUT_MS}ms），请重试。`,
        ),
      );
    }, SCREENSHOT_START_TIMEOUT_MS);
  });
  started.then(
    (session) => {
      if (timedOut && session?.sessionId) void cancelScreenshotSession(session.sessionId);
    },
    () => undefined,
  );
  try {
    return await Promise.race([started, timeout]);
  } catch (error) {
    throw normalizeCaptureError(error);
  } finally {
    clearTimeout(timer);
  }
}

export interface OpenOverlayOptions {
  sessionId: string;
  labels?: ScreenshotOverlayLabels;
  allowSend?: boolean;
}

export async function openNativeScreenshotOverlay(
  options: OpenOverlayOptions,
): Promise<ScreenshotOverlayAnswer> {
  const invoke = await screenshotInvoker();
  const args: CommandArgs<'open_native_screenshot_overlay'> = {
    sessionId: options.sessionId,
    labels: options.labels,
  };
  if (typeof options.allowSend === 'boolean') args.allowSend = options.allowSend;
  try {
    return await callCommand(invoke, 'open_native_screenshot_overlay', args);
  } catch (error) {
    throw normalizeCaptureError(error);
  }
}

export interface ConfirmSelectionOptions {
  sessionId: string;
  displayId: string;
  rect: ScreenshotRect;
  annotations?: ScreenshotAnnotation[];
}

export async function confirmScreenshotSelection(
  options: ConfirmSelectionOptions,
): Promise<ScreenshotCaptureResult> {
  const invoke = await screenshotInvoker();
  let answer: CommandAnswer<'confirm_screenshot_selection'>;
  try {
    answer = await callCommand(invoke, 'confirm_screenshot_selection', {
      sessionId: options.sessionId,
      displayId: options.displayId,
      rect: options.rect,
      annotations: options.annotations ?? [],
    });
  } catch (error) {
    throw normalizeCaptureError(error);
  }
  return {
    dataUrl: pngDataUrl(answer.imageBase64),
    blob: base64ToBlob(answer.imageBase64, 'image/png'),
    provider: 'lumo-desktop-native',
    needsOverlay: false,
    width: answer.width,
    height: answer.height,
  };
}

/** Cancels a capture session; failures are ignored. */
export async function cancelScreenshotSession(sessionId: string): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    const invoke = await getShellInvoke();
    if (invoke) await callCommand(invoke, 'cancel_screenshot_session', { sessionId });
  } catch {
    // The session ends with the shell anyway.
  }
}
