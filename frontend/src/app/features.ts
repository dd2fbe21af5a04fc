// Loading the features (./featureInstalls.ts) apart from the sign-in. The main window shows its
// first screen first (the QR code or the remembered account); another window with a stored
// session installs them before anything else. Whatever leaves the login page waits for them: a
// committed login, the start's background steps, a restored session's synchronisation and the
// signed-in screens.
import { buildRegisteredNamespaces } from '@/api/dataClient';
import { firstScreenReported } from '@/shell';
import { getCurrentWindowLabel } from './windowLabel';

export type FeatureModule = typeof import('./featureInstalls');

let loading: Promise<FeatureModule> | null = null;

/** Fetches and evaluates the features' modules ahead of `loadFeatures`, installing nothing. */
export function prefetchFeatures(): void {
  import('./featureInstalls').catch(() => undefined);
}

/** Loads and installs the features once; a failed load is tried again on the next call. */
export function loadFeatures(): Promise<FeatureModule> {
  loading ??= import('./featureInstalls')
    .then(async (features) => {
      features.installFeatures();
      // Namespaces registered after the data client was created are built now.
      await buildRegisteredNamespaces();
      return features;
    })
    .catch((error: unknown) => {
      loading = null;
      throw error;
    });
  return loading;
}

/**
 * The features, for work that can wait: the main window hands them over once its first screen
 * is up, loaded by then or not, so that the work does not compete with drawing that screen. The
 * other windows (the widget, the call windows) draw no login page and report no first screen:
 * they have them at once.
 */
export async function featuresAfterFirstScreen(): Promise<FeatureModule> {
  if (getCurrentWindowLabel() === 'main') await firstScreenReported();
  return loadFeatures();
}
