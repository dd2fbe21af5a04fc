// Sharing what a mini-app hands over: the share sheet, else the shell's share command, else the
// clipboard; the outcome as a result record.
import { DEFAULT_SHARE_DEPS, type ShareDeps } from '@/chat/actions/shareMessage';
import { createLogger } from '@/lib/logger';
import { failure, invalidParams, ok, type PexoResult } from '../pexoResult';

const log = createLogger('[PEXO]');

const PAYLOAD_INVALID = 'shareMessage payload is invalid';
const UNSUPPORTED = 'share is not supported';
const DEFAULT_TITLE = '分享消息';

const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value : undefined;

function contentOf(payload: unknown): { title: string; text: string; url?: string } | null {
  if (typeof payload === 'string')
    return nonBlank(payload) ? { title: DEFAULT_TITLE, text: payload } : null;
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
  const record = payload as Record<string, unknown>;
  const text =
    nonBlank(record.text) ??
    nonBlank(record.content) ??
    nonBlank(record.title) ??
    nonBlank(record.url);
  if (!text) return null;
  return { title: nonBlank(record.title) ?? DEFAULT_TITLE, text, url: nonBlank(record.url) };
}

const isCancel = (error: unknown) =>
  error instanceof Error && (error.name === 'AbortError' || /cancel/i.test(error.message));

async function share(payload: unknown, deps: ShareDeps): Promise<void> {
  const content = contentOf(payload);
  if (!content) throw new Error(PAYLOAD_INVALID);
  if (deps.share) {
    try {
      await deps.share({ title: content.title, text: content.text, url: content.url });
      return;
    } catch (error) {
      // a refused sheet falls through to the next way; a cancel is the user's answer
      if (!(error instanceof Error && error.name === 'NotAllowedError')) throw error;
    }
  }
  const joined = content.url ? `${content.text}\n${content.url}` : content.text;
  if (deps.isShell()) {
    await deps.shellShare(content.title, joined);
    return;
  }
  if (deps.writeClipboard) {
    await deps.writeClipboard(joined);
    return;
  }
  throw new Error(UNSUPPORTED);
}

/** Shares a mini-app's payload from a chat room. */
export async function sharePexoPayload(
  payload: unknown,
  deps: ShareDeps = DEFAULT_SHARE_DEPS(),
): Promise<PexoResult> {
  try {
    await share(payload, deps);
    return ok(true);
  } catch (error) {
    log.warn('error share PEXO payload', error);
    const message = error instanceof Error ? error.message : '';
    if (message === PAYLOAD_INVALID) return invalidParams(message);
    if (isCancel(error)) return failure('USER_CANCELLED', message);
    if (message === UNSUPPORTED) return failure('Pexo.NotSupport', message);
    return failure('Pexo.RequestFailed', message || 'share failed');
  }
}
