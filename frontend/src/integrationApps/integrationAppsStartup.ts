// Wires the integration apps into the application: the `integrationApps` namespace (its
// repository loaded on first use, one instance) and the "/integration-apps" screen.
import { lazy } from 'react';
import { dataClient, registerDataClientNamespace } from '@/api/dataClient';
import { viewScreens } from '@/app/routes';
import type { BffIntegrationAppsRepository } from './BffIntegrationAppsRepository';

let repository: Promise<BffIntegrationAppsRepository> | null = null;

/** The one repository, its module fetched the first time it is asked for. */
export function integrationAppsRepository(): Promise<BffIntegrationAppsRepository> {
  repository ??= import('./BffIntegrationAppsRepository').then(
    (module) => new module.BffIntegrationAppsRepository(),
  );
  return repository;
}

/** The namespace's repository lazily: each call goes through the one instance. */
function lazyRepository(): BffIntegrationAppsRepository {
  const forward =
    <K extends keyof BffIntegrationAppsRepository>(name: K) =>
    async (...args: Parameters<BffIntegrationAppsRepository[K]>) => {
      const target = await integrationAppsRepository();
      const method = target[name] as (
        ...a: typeof args
      ) => ReturnType<BffIntegrationAppsRepository[K]>;
      return method.apply(target, args);
    };
  return {
    list: forward('list'),
    install: forward('install'),
    update: forward('update'),
    rotateSecret: forward('rotateSecret'),
    suspend: forward('suspend'),
    resume: forward('resume'),
    uninstall: forward('uninstall'),
  } as unknown as BffIntegrationAppsRepository;
}

export const integrationAppsApi = (): BffIntegrationAppsRepository => dataClient.integrationApps;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    integrationApps: BffIntegrationAppsRepository;
  }
}

let installed = false;

export function installIntegrationApps(): void {
  if (installed) return;
  installed = true;
  registerDataClientNamespace('integrationApps', lazyRepository);
  viewScreens['integration-apps'] = lazy(() => import('./ui/IntegrationAppsScreen'));
}

export function resetIntegrationAppsInstallForTests(): void {
  installed = false;
}
