// The integration apps' repository: one instance, its module fetched the first time it is asked
// for, and the `integrationApps` namespace that reaches it.
import { dataClient } from '@/api/dataClient';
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
export function lazyIntegrationAppsRepository(): BffIntegrationAppsRepository {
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
