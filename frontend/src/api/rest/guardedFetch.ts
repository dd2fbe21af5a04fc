import { getCommonHeaders } from '../commonHeaders';
import { appEnvironment } from '../environment';
import { SESSION_INVALID, ServerError } from '../errors';
import { awaitSessionGuard, sessionGuard } from '../sessionGuard';

/** The session guard of the file endpoints: wait for a check in flight, refuse an invalid session. */
export async function waitForSessionGuard(): Promise<void> {
  try {
    await awaitSessionGuard();
  } catch {
    throw new ServerError(SESSION_INVALID);
  }
  if (sessionGuard.isInvalid()) throw new ServerError(SESSION_INVALID);
}

export function apiUrl(path: string): string {
  return `${appEnvironment.apiBaseUrl}${path}`;
}

/** A request to the API host with the common headers, through the page's fetch. */
export async function fetchWithCommonHeaders(path: string, init: RequestInit = {}): Promise<Response> {
  const headers = { ...(await getCommonHeaders()), ...((init.headers as Record<string, string>) ?? {}) };
  return globalThis.fetch(apiUrl(path), { ...init, headers });
}

/** On a 401 the token check is forced, as for every guarded request. */
export async function checkAfterUnauthorized(response: Response): Promise<void> {
  if (response.status !== 401) return;
  if ((await sessionGuard.checkAfterUnauthorized()) === 'invalid') {
    throw new ServerError(SESSION_INVALID, { status: 401 });
  }
}
