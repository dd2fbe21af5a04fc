// Labels and addresses of hosted mini-app pages.
import { buildSettings } from '@/api/environment';

export const CHILD_LABEL_PREFIX = 'pexo-child-';
export const BRIDGE_QUERY_PARAM = '__lumo_pexo_bridge';
/**
 * The shell serves the bundled mini-app pages (the SDK and the demo page) on this origin of their
 * own: a child web view showing one reaches the host through the bridge and never counts as
 * the application's page.
 */
export const BUNDLED_PAGES_ORIGIN = 'lumo-pexo://localhost';

/** Builds without production hosts: loopback pages over plain http and developer tools are allowed. */
export function isDevelopmentBuild(): boolean {
  const profile = buildSettings.VITE_LUMO_BUILD_PROFILE;
  return profile === 'development' || profile === 'test' || buildSettings.DEV === true;
}

/** The child web view label of a mini-app: characters outside [A-Za-z0-9/_:-] become "-". */
export function childWebviewLabel(pexoId: string): string {
  return CHILD_LABEL_PREFIX + pexoId.replace(/[^A-Za-z0-9/_:-]/g, '-');
}

function isLoopbackHost(hostname: string): boolean {
  return hostname === '127.0.0.1' || hostname === 'localhost' || hostname === '[::1]';
}

// Compared by scheme and host: pages of custom schemes have an opaque `origin`.
function isSameOrigin(a: URL, b: URL): boolean {
  return a.protocol === b.protocol && a.host === b.host && a.host !== '';
}

// What the URL parser drops before it reads an address: leading and trailing C0 controls and
// spaces, and every tab and line break (so "ht\ttp:" reads as "http:"). The scheme is checked
// on what the browser would load, never on the text as written.
function browserCleaned(url: string): string {
  // eslint-disable-next-line no-control-regex
  return url.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
}

/**
 * The address of a mini-app page: relative addresses resolve against the page's origin; an
 * address that leaves that origin must be https (or loopback http in development builds). Null
 * when refused.
 */
export function resolvePexoUrl(
  url: string,
  params: Record<string, string> = {},
  options: { origin?: string; development?: boolean; allowHttp?: boolean } = {},
): URL | null {
  const text = browserCleaned(url);
  if (!text) return null;
  const origin = options.origin ?? window.location.href;
  let resolved: URL;
  try {
    resolved = new URL(text, origin);
  } catch {
    return null;
  }
  const development = options.development ?? isDevelopmentBuild();
  const allowed =
    isSameOrigin(resolved, new URL(origin)) ||
    resolved.protocol === 'https:' ||
    (options.allowHttp === true && resolved.protocol === 'http:') ||
    (development && resolved.protocol === 'http:' && isLoopbackHost(resolved.hostname));
  if (!allowed) return null;
  for (const [key, value] of Object.entries(params)) resolved.searchParams.set(key, value);
  return resolved;
}

/**
 * The child web view's address: the page address with the bridge switch set. Relative addresses
 * resolve against the bundled pages' origin, never the application's own.
 */
export function childWebviewUrl(
  url: string,
  params: Record<string, string>,
  options: { origin?: string; development?: boolean } = {},
): string | null {
  const resolved = resolvePexoUrl(url, params, {
    ...options,
    origin: options.origin ?? `${BUNDLED_PAGES_ORIGIN}/`,
  });
  if (!resolved) return null;
  resolved.searchParams.set(BRIDGE_QUERY_PARAM, '1');
  return resolved.toString();
}
