// Sharing a text: the system share sheet, the shell, the clipboard.
import { invokeRequired, isDesktopShell } from './invoker';

export type SharePayload = string | { text?: unknown; content?: unknown; title?: unknown; url?: unknown };

function firstNonBlank(...values: unknown[]): string | null {
  for (const value of values) {
    if (typeof value === 'string' && value.trim()) return value;
  }
  return null;
}

/** The shell's share command with a title and a text. */
export async function shareTextInShell(title: string, text: string): Promise<void> {
  await invokeRequired('share_text', { title, text });
}

function isNotAllowed(error: unknown): boolean {
  return error instanceof Error && error.name === 'NotAllowedError';
}

/** Shares a text (a mini-app's share request): the system share sheet, the shell, the clipboard. */
export async function shareMessage(payload: SharePayload): Promise<void> {
  const text =
    typeof payload === 'string'
      ? firstNonBlank(payload)
      : payload && typeof payload === 'object'
        ? firstNonBlank(payload.text, payload.content, payload.title, payload.url)
        : null;
  if (!text) throw new Error('shareMessage payload is invalid');
  const record = typeof payload === 'object' ? payload : {};
  const title = firstNonBlank(record.title) ?? '分享消息';
  const url = firstNonBlank(record.url);
  const joined = url && url !== text ? `${text}\n${url}` : text;

  if (typeof navigator.share === 'function') {
    try {
      await navigator.share({ title, text, ...(url ? { url } : {}) });
      return;
    } catch (error) {
      if (!isNotAllowed(error)) throw error;
    }
  }
  if (isDesktopShell()) {
    await shareTextInShell(title, joined);
    return;
  }
  if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
    await navigator.clipboard.writeText(joined);
    return;
  }
  throw new Error('share is not supported');
}
