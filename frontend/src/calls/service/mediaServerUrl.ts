// Which media server addresses a session may carry: secure ones everywhere, the dev platform's
// simulated room only in a build aimed at the loopback dev platform.
import { appEnvironment, type AppEnvironment } from '@/api/environment';

const SECURE_SCHEMES = new Set(['wss:', 'https:']);
export const SIMULATED_MEDIA_SCHEME = 'sim:';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

/** A build whose gateway is the loopback dev platform (as the shell's development policy). */
export function isDevPlatformBuild(
  env: Pick<AppEnvironment, 'bffBaseUrl'> = appEnvironment,
): boolean {
  try {
    const url = new URL(env.bffBaseUrl);
    return url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname);
  } catch {
    return false;
  }
}

/** The address without query, fragment or user info, for logs. */
export function loggableUrl(value: string): string {
  try {
    const url = new URL(value);
    url.username = '';
    url.password = '';
    url.search = '';
    url.hash = '';
    return url.toString();
  } catch {
    return '(unparsable address)';
  }
}

/** Fails (naming the operation, never the address's query) unless the address may be joined. */
export function checkMediaServerUrl(
  value: string,
  operationName: string,
  env: Pick<AppEnvironment, 'bffBaseUrl'> = appEnvironment,
): void {
  let scheme = '';
  try {
    scheme = new URL(value).protocol;
  } catch {
    throw new Error(`${operationName} 回傳的 livekitUrl 無法解析`);
  }
  if (SECURE_SCHEMES.has(scheme)) return;
  if (scheme === SIMULATED_MEDIA_SCHEME && isDevPlatformBuild(env)) return;
  throw new Error(`${operationName} 回傳的 livekitUrl 不是安全連線（${scheme}）`);
}
