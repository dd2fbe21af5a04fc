// Steps of a committed session that belong to other features (the real-time channel, the update
// check, sticker packages, waiting deep links). Each feature fills its hook; until then the step
// logs that it is not part of this build.
import { createLogger } from '@/lib/logger';
import type { AuthSession } from './authTypes';

const log = createLogger('SessionHooks');

export interface SessionHooks {
  /** Loads the features a signed-in session needs, before a session is made current. */
  loadFeatures(): Promise<void>;
  /** Connects the real-time channel for the session (also after a tenant switch). */
  connectRealtime(session: AuthSession): void | Promise<void>;
  /** The update check, once per browsing session. */
  startUpdateCheck(): void | Promise<void>;
  loadStickerPackages(): void | Promise<void>;
  /** True while a deep link waits to be opened after the login. */
  hasPendingDeepLink(): boolean;
  /** The scoped refresh and full syncs after a tenant switch. */
  refreshAfterTenantSwitch(session: AuthSession): void | Promise<void>;
  /**
   * After a passed token check: a reconnect of the real-time channel when asked, then a recovery
   * run with the reason ("authenticated-startup", "foreground", "network-online").
   */
  resumeRealtime(
    reason: string,
    options: { force: boolean; reconnect: boolean },
  ): void | Promise<void>;
}

const notBuilt = (step: string) => () => {
  log.info(`${step} skipped: not part of this build`);
};

const defaults: SessionHooks = {
  loadFeatures: () => Promise.resolve(),
  connectRealtime: notBuilt('connectRealtime'),
  startUpdateCheck: notBuilt('startUpdateCheck'),
  loadStickerPackages: notBuilt('loadStickerPackages'),
  hasPendingDeepLink: () => false,
  refreshAfterTenantSwitch: notBuilt('refreshAfterTenantSwitch'),
  resumeRealtime: notBuilt('resumeRealtime'),
};

let hooks: SessionHooks = { ...defaults };

export function registerSessionHooks(next: Partial<SessionHooks>): void {
  hooks = { ...hooks, ...next };
}

export function sessionHooks(): SessionHooks {
  return hooks;
}

export function resetSessionHooksForTests(): void {
  hooks = { ...defaults };
}
