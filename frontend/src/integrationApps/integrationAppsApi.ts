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

/** What the namespace offers: the repository's operations, without its private parts. */
export type IntegrationAppsRepository = Pick<
  BffIntegrationAppsRepository,
  'list' | 'install' | 'update' | 'rotateSecret' | 'suspend' | 'resume' | 'uninstall'
>;

/** The namespace's repository lazily: each call goes through the one instance. */
export function lazyIntegrationAppsRepository(): IntegrationAppsRepository {
  const target = integrationAppsRepository;
  return {
    list: async (...args) => (await target()).list(...args),
    install: async (...args) => (await target()).install(...args),
    update: async (...args) => (await target()).update(...args),
    rotateSecret: async (...args) => (await target()).rotateSecret(...args),
    suspend: async (...args) => (await target()).suspend(...args),
    resume: async (...args) => (await target()).resume(...args),
    uninstall: async (...args) => (await target()).uninstall(...args),
  };
}

export const integrationAppsApi = (): IntegrationAppsRepository => dataClient.integrationApps;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    integrationApps: IntegrationAppsRepository;
  }
}
