// The start order of the window "main", from the loading screen to the running application.
// Each step is replaceable.
import type { ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { initializeDataClient, registerDataClientHooks } from '@/api/dataClient';
import {
  hydrateAuthContext,
  initAuth,
  loadStoredSession,
  prepareLoginQrWhenSignedOut,
  validateAuthSession,
  type StoredSession,
} from '@/auth/authStartup';
import { getDeviceData } from '@/api/deviceData';
import { appEnvironment } from '@/api/environment';
import { hasStoredAuthSession } from '@/auth/authStorage';
import { registerSessionHooks } from '@/auth/sessionHooks';
import { checkAndPromptOnStartup } from '@/update/versionCheck';
import { initDatabase } from '@/db/dbLayer';
import { prepareSessionDataLayer } from '@/db/sessionDataLayer';
import { initDeepLinkListener } from '@/deepLink/deepLinkListener';
import { getI18n } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { isAuthenticatedNow } from '@/host/authStatus';
import { loginScreenOf } from '@/host/screens';
import { reportFirstScreenOnceDrawn } from '@/shell';
import { App } from './App';
import { ErrorScreen } from './ErrorScreen';
import { featuresAfterFirstScreen, loadFeatures, prefetchFeatures } from './features';
import { LoadingScreen } from './LoadingScreen';
import { openSignedOutStartOnLogin } from './routes';
import { initAppRuntime } from './runtime/initAppRuntime';
import { getCurrentWindowLabel } from './windowLabel';

const log = createLogger('Bootstrap');

export type AuthValidation = 'valid' | 'invalid';

export interface BootstrapSteps {
  initAppRuntime: () => void | Promise<void>;
  /** Restores the persisted auth store. */
  initAuth: () => Promise<void>;
  /** "valid" without a stored token; "invalid" (after a forced logout) when the server refuses it. */
  validateAuthSession: () => Promise<AuthValidation>;
  hydrateAuthContext: () => Promise<void>;
  initDataLayer: () => Promise<void>;
  /** The stored session when its token equals the auth store's token, else null. */
  loadStoredSession: () => Promise<StoredSession | null>;
  prepareSessionDataLayer: (session: StoredSession) => Promise<void>;
  initSocket: () => Promise<void>;
  syncCrmData: () => Promise<void>;
  checkVersionOnStartup: () => Promise<void>;
  /**
   * Asked once the auth store is restored: whether the router draws now, before the session is
   * checked and the local data opened (a main window that nobody is signed in to yet starts on
   * the login page, which needs neither: what it sends waits for the data client).
   */
  drawsLoginFirst: () => boolean;
  router: () => ReactNode;
}

/** The part of a React root the start order draws on. */
export interface RenderTarget {
  render(children: ReactNode): void;
}

/** Opens the local database (with the data profile of the data mode), then the data client. */
export async function initDataLayer(): Promise<void> {
  registerDataClientHooks({
    prepareLocalData: () => initDatabase({ dataProfile: appEnvironment.dataMode }),
  });
  await initializeDataClient({ dataMode: appEnvironment.dataMode });
}

/**
 * The main window draws its first screen (the QR code, the remembered account) before the
 * features load; what needs them waits for them (a committed login, the signed-in screens, the
 * background steps, a restored session's synchronisation). Another window with a stored session
 * draws no login page: it installs them before the session is restored, checked or reset.
 */
function installsFeaturesFirst(): boolean {
  return getCurrentWindowLabel() !== 'main' && hasStoredAuthSession();
}

export const defaultBootstrapSteps: BootstrapSteps = {
  initAppRuntime: () => {
    // Every request carries this device's facts: the shell reads them while the start goes on.
    getDeviceData().catch(() => undefined);
    // A start that installs the features in `initAuth` asks for their chunk now.
    if (installsFeaturesFirst()) prefetchFeatures();
    return initAppRuntime();
  },
  initAuth: async () => {
    if (installsFeaturesFirst()) await loadFeatures();
    void initDeepLinkListener();
    await initAuth();
    prepareLoginQrWhenSignedOut();
  },
  validateAuthSession,
  hydrateAuthContext,
  initDataLayer,
  loadStoredSession,
  prepareSessionDataLayer: async (session) => {
    await prepareSessionDataLayer(session);
  },
  initSocket: async () => {
    const { startSocketSession } = await featuresAfterFirstScreen();
    await startSocketSession();
  },
  syncCrmData: async () => {
    const { syncCrmData } = await featuresAfterFirstScreen();
    await syncCrmData();
  },
  checkVersionOnStartup: () => checkAndPromptOnStartup(),
  drawsLoginFirst: () =>
    getCurrentWindowLabel() === 'main' && loginScreenOf() !== null && !isAuthenticatedNow(),
  router: () => {
    openSignedOutStartOnLogin();
    return <App />;
  },
};

function withTexts(children: ReactNode): ReactNode {
  return <I18nextProvider i18n={getI18n()}>{children}</I18nextProvider>;
}

export type BootstrapOutcome = 'signed-out' | 'session-prepared' | 'rendered' | 'failed';

export async function bootstrapApp(
  root: RenderTarget,
  overrides: Partial<BootstrapSteps> = {},
): Promise<BootstrapOutcome> {
  const steps: BootstrapSteps = { ...defaultBootstrapSteps, ...overrides };
  // The update check runs after every committed login.
  registerSessionHooks({
    startUpdateCheck: () => steps.checkVersionOnStartup(),
    loadFeatures: async () => {
      await loadFeatures();
    },
  });
  let outcome: BootstrapOutcome = 'rendered';
  let sessionPrepared = false;
  try {
    await steps.initAppRuntime();
    root.render(
      withTexts(<LoadingScreen messageKey="common:loadingScreen.initializingDataLayer" />),
    );
    await steps.initAuth();
    const drawnFirst = steps.drawsLoginFirst();
    if (drawnFirst) root.render(steps.router());
    const validation = await steps.validateAuthSession();
    if (validation === 'invalid') {
      await steps.initDataLayer();
      if (!drawnFirst) root.render(steps.router());
      log.info('start rendered: signed-out');
      return 'signed-out';
    }
    await steps.hydrateAuthContext();
    await steps.initDataLayer();
    const session = await steps.loadStoredSession();
    if (session) {
      await steps.prepareSessionDataLayer(session);
      sessionPrepared = true;
      outcome = 'session-prepared';
    }
    if (!drawnFirst) root.render(steps.router());
    log.info(`start rendered: ${outcome}`);
  } catch (error) {
    log.error('start failed', error);
    root.render(withTexts(<ErrorScreen error={error} />));
    // The error screen is the first screen of this start.
    reportFirstScreenOnceDrawn();
    return 'failed';
  }

  // Background work, not awaited.
  steps.initSocket().catch((error: unknown) => console.error('[Socket] 啟動連線失敗', error));
  if (!sessionPrepared) {
    steps
      .syncCrmData()
      .catch((error: unknown) => console.warn('[Bootstrap] CRM 增量同步失敗，沿用本地快取', error));
  }
  return outcome;
}
