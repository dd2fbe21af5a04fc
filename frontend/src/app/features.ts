// Loading the features (./featureInstalls.ts) apart from the sign-in. A start with a stored
// session installs them before anything else, as always; a start without one shows its first
// screen first. Whatever leaves the signed-out screens waits for them: a committed login, the
// start's background steps and the signed-in screens.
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
 * The features; when nothing has asked for them yet, the main window loads them once its first
 * screen is up. The other windows (the widget, the call windows) draw no login page and report
 * no first screen: they load them at once.
 */
export async function featuresAfterFirstScreen(): Promise<FeatureModule> {
  if (!loading && getCurrentWindowLabel() === 'main') await firstScreenReported();
  return loadFeatures();
}
