// Runs one bridge request of a hosted page against its host interface and hands the result on.
import { createLogger } from '@/lib/logger';
import type { PexoHost } from './pexoHost';
import { failure, type PexoResult } from './pexoResult';

const log = createLogger('[PEXO]');

export interface PexoBridgeRequest {
  __lumoPexoBridge: true;
  type: 'request';
  callbackId: string;
  method: string;
  params?: unknown;
}

export function isPexoBridgeRequest(payload: unknown): payload is PexoBridgeRequest {
  if (!payload || typeof payload !== 'object') return false;
  const record = payload as Record<string, unknown>;
  return record.__lumoPexoBridge === true && record.type === 'request';
}

/**
 * Answers a bridge request through `answer`; a payload that is not a request gets no answer
 * (false). A failing answer is logged and rethrown.
 */
export async function runPexoBridgeRequest(
  label: string,
  host: PexoHost | null,
  payload: unknown,
  answer: (response: PexoResult) => Promise<void>,
): Promise<boolean> {
  if (!isPexoBridgeRequest(payload)) return false;
  const started = Date.now();
  const callbackId = typeof payload.callbackId === 'string' ? payload.callbackId : '';
  const method = typeof payload.method === 'string' ? payload.method : '';
  log.info('bridge request received', { label, callbackId, method });
  let result: PexoResult;
  if (!callbackId || !method || !host) {
    result = failure(
      'Pexo.NotSupport',
      method ? `Unsupported method: ${method}` : 'Invalid request',
    );
  } else {
    try {
      result = await host.request(method, payload.params, callbackId);
    } catch (error) {
      log.warn('bridge request failed', { label, method, ms: Date.now() - started }, error);
      result = failure(
        'Pexo.RequestFailed',
        error instanceof Error ? error.message : String(error),
      );
    }
  }
  try {
    await answer(result);
  } catch (error) {
    log.error('bridge response emit failed', error);
    throw error;
  }
  log.info('bridge response sent', {
    code: typeof result.code === 'string' ? result.code : 'Pexo.Unknown',
    ms: Date.now() - started,
  });
  return true;
}
