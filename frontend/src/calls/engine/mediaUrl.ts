// Which media server addresses a call may join, and errors without the token. How addresses
// appear in the log and which builds reach the dev platform: service/mediaServerUrl.ts.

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
