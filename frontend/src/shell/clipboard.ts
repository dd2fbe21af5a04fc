// Images on the clipboard: through the shell, else through the web clipboard.
import { base64ToBlob, stripPngDataUrlPrefix } from '@/lib/base64';
import { callCommand, errorMessage, getShellInvoke, invokeRequired, isDesktopShell, ShellUnavailableError } from './invoker';
import type { ClipboardImage, ClipboardImagePayload, ClipboardWriteFailure } from './shellTypes';

function isPermissionMessage(message: string): boolean {
  const lower = message.toLowerCase();
  return (
    ['permission', 'denied', 'not allowed', 'security'].some((word) => lower.includes(word)) ||
    ['权限', '拒绝', '未授权'].some((word) => message.includes(word))
  );
}

function clipboardFailure(cause: unknown, requiresSecureContext: boolean): ClipboardWriteFailure {
  const message = errorMessage(cause) || 'clipboard image write is not supported';
  return { message, isPermission: isPermissionMessage(message), requiresSecureContext, cause };
}

function webClipboardCanWriteImages(): boolean {
  return (
    typeof navigator !== 'undefined' &&
    typeof navigator.clipboard?.write === 'function' &&
    typeof ClipboardItem !== 'undefined'
  );
}

/**
 * Puts a PNG (a data URL or bare Base64) on the clipboard: through the shell, else through the
 * web clipboard. Answers null on success, else the failure.
 */
export async function writeImageClipboard(image: string): Promise<ClipboardWriteFailure | null> {
  const imageBase64 = stripPngDataUrlPrefix(image);
  let failure: unknown = new Error('clipboard image write is not supported');
  if (isDesktopShell()) {
    try {
      const invoke = await getShellInvoke();
      if (!invoke) throw new ShellUnavailableError('write_image_clipboard');
      // older shells read the snake-case key; this one takes `imageBase64` and ignores the other
      const args = { imageBase64, image_base64: imageBase64 };
      await callCommand(invoke, 'write_image_clipboard', args);
      return null;
    } catch (error) {
      failure = error;
    }
  }
  if (!webClipboardCanWriteImages()) return clipboardFailure(failure, false);
  if (!window.isSecureContext) return clipboardFailure(failure, true);
  try {
    const blob = base64ToBlob(imageBase64, 'image/png');
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    return null;
  } catch (error) {
    return clipboardFailure(error, false);
  }
}

/** The clipboard's image as a file, or null when it holds none (or outside the shell). */
export async function readImageClipboard(now: () => number = Date.now): Promise<ClipboardImage | null> {
  if (!isDesktopShell()) return null;
  // read as older shells answered too (snake-case keys)
  const payload: ClipboardImagePayload | null = await invokeRequired('read_image_clipboard');
  if (!payload) return null;
  const base64 = payload.imageBase64 ?? payload.image_base64 ?? '';
  if (!base64) return null;
  const mimeType = payload.mimeType ?? payload.mime_type ?? 'image/png';
  const file = new File([base64ToBlob(base64, mimeType)], `clipboard-image-${now()}.png`, {
    type: mimeType,
  });
  return { file, base64, mimeType, width: payload.width, height: payload.height };
}
