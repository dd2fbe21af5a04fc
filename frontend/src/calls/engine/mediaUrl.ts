// Which media server addresses a call may join, and how they appear in the log.

export class CallMediaUrlError extends Error {
  constructor() {
    super('the media server address is not a secure address');
    this.name = 'CallMediaUrlError';
  }
}

/**
 * True for "wss:" and "https:" addresses; "sim:" (the dev platform's simulated media room) only
 * when simulated rooms are allowed.
 */
export function isAllowedMediaUrl(url: string, allowSimulated: boolean): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return false;
  }
  if (parsed.protocol === 'wss:' || parsed.protocol === 'https:') return Boolean(parsed.host);
  return allowSimulated && parsed.protocol === 'sim:';
}

/** The address without its query, fragment or user info, for the log. */
export function loggableUrl(url: string): string {
  try {
    const parsed = new URL(url.trim());
    if (parsed.host) return `${parsed.protocol}//${parsed.host}${parsed.pathname}`;
    return `${parsed.protocol}${parsed.pathname.split('?')[0] ?? ''}`;
  } catch {
    return '(unreadable address)';
  }
}

/**
 * A build aimed at the loopback dev platform: no production API host is set (the same rule that
 * gives the shell its development content policy).
 */
export function isDevPlatformBuild(build: Readonly<Record<string, unknown>>): boolean {
  const prod = build['VITE_LUMO_PROD_API_ORIGIN'];
  return typeof prod !== 'string' || prod.trim() === '';
}

/** The error as a caller may show or log it: the token's text, if the error repeats it, masked. */
export function withoutToken(error: unknown, token: string): unknown {
  if (!token) return error;
  const mask = (text: string) => text.split(token).join('[token]');
  if (typeof error === 'string') return mask(error);
  if (error instanceof Error && error.message.includes(token)) {
    const masked = new Error(mask(error.message));
    masked.name = error.name;
    return masked;
  }
  return error;
}
