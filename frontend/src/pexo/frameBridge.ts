// The window-message side of a frame-hosted mini-app: which messages count, the two request
// forms and their answers.
import { createLogger } from '@/lib/logger';
import { hostMember, type PexoHost } from './pexoHost';
import { failure } from './pexoResult';

const log = createLogger('[PEXO]');

// A mini-app frame is of another origin: it never gets the microphone or the camera, and it
// starts no download of its own (the shell asks the user where to save any download).
export const FRAME_ALLOW = 'clipboard-read; clipboard-write; autoplay';
export const FRAME_SANDBOX =
  'allow-same-origin allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox allow-pointer-lock';
export const BRIDGE_FALLBACK_MS = 1500;
export const LEGACY_PROXY_PATH = '/__lumo_pexo_legacy_proxy';

export interface FrameBridgeTarget {
  /** The origin the frame's messages must come from. */
  origin: string;
  /** The frame's window. */
  source: MessageEventSource | null;
  sessionId: string;
  post(message: unknown): void;
}

/**
 * Answers one window message of the frame; true when it was a request of the frame (any form).
 * Messages of another origin or another window are ignored.
 */
export async function answerFrameMessage(
  event: Pick<MessageEvent, 'origin' | 'source' | 'data'>,
  target: FrameBridgeTarget,
  host: PexoHost | null,
): Promise<boolean> {
  if (event.origin !== target.origin || !target.source || event.source !== target.source) {
    return false;
  }
  const data = event.data as Record<string, unknown> | null;
  if (!data || typeof data !== 'object') return false;
  if (data.__lumoPexoBridge === true && data.type === 'request') {
    const { callbackId, method } = data;
    if (typeof callbackId !== 'string' || typeof method !== 'string') return false;
    let response: unknown;
    if (!host) {
      response = failure('Pexo.NotSupport', `Unsupported method: ${method}`);
    } else {
      try {
        response = await host.request(method, data.params, callbackId);
      } catch (error) {
        response = failure(
          'Pexo.RequestFailed',
          error instanceof Error ? error.message : String(error),
        );
      }
    }
    target.post({ __lumoPexoBridge: true, type: 'response', callbackId, response });
    return true;
  }
  if (data.type === 'LUMO_API_REQUEST' && data.sessionId === target.sessionId) {
    const { requestId, method } = data;
    const args = Array.isArray(data.args) ? data.args : [];
    const member = host && typeof method === 'string' ? hostMember(host, method) : null;
    const answer = { type: 'LUMO_API_RESPONSE', sessionId: target.sessionId, requestId };
    if (!member) {
      target.post({ ...answer, ok: false, error: `Unsupported method: ${String(method)}` });
      return true;
    }
    try {
      target.post({ ...answer, ok: true, data: await member(...args) });
    } catch (error) {
      target.post({
        ...answer,
        ok: false,
        error: error instanceof Error ? error.message : String(error),
      });
    }
    return true;
  }
  return false;
}

/** Posts the init result to the frame after attaching. */
export async function postInitPayload(target: FrameBridgeTarget, host: PexoHost): Promise<void> {
  try {
    const payload = await host.request('init', {});
    target.post({ __lumoPexoHost: true, type: 'init-payload', payload });
  } catch (error) {
    log.warn('error postHostInitPayload', error);
  }
}

/** The address of a frame through the page origin's compatibility proxy. */
export function legacyProxyUrl(frameUrl: string, origin = window.location.origin): string {
  const url = new URL(LEGACY_PROXY_PATH, origin);
  url.searchParams.set('url', frameUrl);
  return url.toString();
}
