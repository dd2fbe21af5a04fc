// Wires the integration apps into the application: the `integrationApps` namespace (its
// repository loaded on first use, one instance) and the "/integration-apps" screen.
import { lazy } from 'react';
import { registerDataClientNamespace } from '@/api/dataClient';
import { registerViewScreen } from '@/host/screens';
import { lazyIntegrationAppsRepository } from './integrationAppsApi';

let installed = false;

export function installIntegrationApps(): void {
  if (installed) return;
  installed = true;
  registerDataClientNamespace('integrationApps', lazyIntegrationAppsRepository);
  registerViewScreen(
    'integration-apps',
    lazy(() => import('./ui/IntegrationAppsScreen')),
  );
}

export function resetIntegrationAppsInstallForTests(): void {
  installed = false;
}
