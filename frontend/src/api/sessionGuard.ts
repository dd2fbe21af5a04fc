import { SESSION_INVALID } from './errors';
import { forceLogout } from './sessionLoss';
import { sessionAuthenticated, sessionToken } from './sessionAccess';

export type TokenValidator = () => Promise<boolean>;

/** The token check declared the session gone. */
class SessionInvalidatedError extends Error {
  constructor() {
    super(SESSION_INVALID);
    this.name = 'SessionInvalidatedError';
  }
}

/** A successful check is trusted for this long unless a check is forced. */
export const TOKEN_CHECK_INTERVAL_MS = 600_000;

/** Follows the session token: one shared token check at a time, an invalid mark, the last success. */
export class SessionGuard {
  private tokenSeen: string | null = null;
  private invalid = false;
  private lastCheckAt = 0;
  private inFlight: Promise<void> | null = null;
  private validator: TokenValidator | null = null;

  constructor(private readonly now: () => number = Date.now) {}

  setTokenValidator(validator: TokenValidator | null | undefined): void {
    this.validator = validator ?? null;
  }

  /** Brings the guard in line with the auth store's token; true when there is a session. */
  private sync(): boolean {
    const token = sessionToken();
    if (!token || !sessionAuthenticated()) {
      this.tokenSeen = null;
      this.invalid = false;
      this.lastCheckAt = 0;
      return false;
    }
    if (token !== this.tokenSeen) {
      this.tokenSeen = token;
      this.invalid = false;
      this.lastCheckAt = 0;
    }
    return true;
  }

  isInvalid(): boolean {
    this.sync();
    return this.invalid;
  }

  private runCheck(validator: TokenValidator): Promise<void> {
    if (!this.inFlight) {
      const token = this.tokenSeen;
      this.inFlight = (async () => {
        const valid = await validator();
        if (token !== this.tokenSeen) return;
        if (!valid) {
          this.invalid = true;
          await forceLogout();
          throw new SessionInvalidatedError();
        }
        this.invalid = false;
        this.lastCheckAt = this.now();
      })().finally(() => {
        this.inFlight = null;
      });
    }
    return this.inFlight;
  }

  /**
   * True when the session may be used. The reason only labels the call ("http-401", "app-start",
   * "network-online").
   */
  async ensureSessionValid(_reason?: string, options: { force?: boolean } = {}): Promise<boolean> {
    if (!this.sync()) return true;
    if (this.invalid) return false;
    const validator = this.validator;
    if (!validator) return true;
    if (!options.force && this.lastCheckAt > 0 && this.now() - this.lastCheckAt < TOKEN_CHECK_INTERVAL_MS) {
      return true;
    }
    try {
      await this.runCheck(validator);
      return true;
    } catch {
      return false;
    }
  }

  /**
   * The forced check after an HTTP 401: "invalid" when the validator declared the session gone
   * (the logout has then already happened), "usable" otherwise, also when the check could not run.
   */
  async checkAfterUnauthorized(): Promise<'invalid' | 'usable'> {
    if (!this.sync()) return 'usable';
    const validator = this.validator;
    if (this.invalid) return 'invalid';
    if (!validator) return 'usable';
    try {
      await this.runCheck(validator);
      return 'usable';
    } catch (error) {
      return error instanceof SessionInvalidatedError ? 'invalid' : 'usable';
    }
  }

  /** Waits for a check in flight (its failure propagates); fails when the session is marked invalid. */
  async awaitSessionGuard(): Promise<void> {
    if (!this.sync()) return;
    if (this.inFlight) await this.inFlight;
    if (this.invalid) throw new Error(SESSION_INVALID);
  }
}

export const sessionGuard = new SessionGuard();

export const setTokenValidator = (validator: TokenValidator | null | undefined) =>
  sessionGuard.setTokenValidator(validator);
export const ensureSessionValid = (reason?: string, options?: { force?: boolean }) =>
  sessionGuard.ensureSessionValid(reason, options);
export const awaitSessionGuard = () => sessionGuard.awaitSessionGuard();
