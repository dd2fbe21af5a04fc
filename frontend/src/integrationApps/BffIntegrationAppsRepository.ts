// The `integrationApps` namespace of the data client: the tenant's integration apps and the
// owner's installation changes through the gateway. Loaded as its own chunk on first use.
import { callOperationEnvelope } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import type { OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import {
  ACTION_FAILED,
  LOAD_FAILED,
  appOf,
  changeOf,
  installationOf,
  type InstallationChange,
  type IntegrationApp,
  type IntegrationInstallation,
} from './integrationAppModel';

const ops = operationCatalogue.integrationApps;

export class IntegrationAppsError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'IntegrationAppsError';
  }
}

async function dataOf(
  entry: OperationCatalogueEntry,
  variables: Record<string, unknown>,
  fallbackText: string,
): Promise<unknown> {
  const envelope = await callOperationEnvelope<unknown>(entry, variables, { fallbackText });
  if (envelope.success !== true) {
    const msg = typeof envelope.msg === 'string' ? envelope.msg.trim() : '';
    throw new IntegrationAppsError(msg || fallbackText);
  }
  return envelope.data ?? null;
}

export interface InstallInput {
  appId: string;
  tenantId: string;
}

export interface UpdateInput {
  integrationId: string;
  webhookUrl: string;
  subscribedEvents: string[];
}

export class BffIntegrationAppsRepository {
  async list(tenantId: string): Promise<IntegrationApp[]> {
    const data = (await dataOf(ops.tenantIntegrationApps, { tenantId }, LOAD_FAILED)) as {
      items?: unknown;
    } | null;
    const items = Array.isArray(data?.items) ? data.items : [];
    return items.map(appOf).filter((app): app is IntegrationApp => app !== null);
  }

  async install(input: InstallInput): Promise<IntegrationInstallation | null> {
    const data = await dataOf(
      ops.installTenantIntegrationApp,
      { input: { appId: input.appId, tenantId: input.tenantId } },
      ACTION_FAILED,
    );
    return installationOf(data);
  }

  async update(input: UpdateInput): Promise<InstallationChange | null> {
    const data = await dataOf(
      ops.updateTenantIntegrationApp,
      {
        input: {
          integrationId: input.integrationId,
          webhookUrl: input.webhookUrl,
          subscribedEvents: input.subscribedEvents,
        },
      },
      ACTION_FAILED,
    );
    return changeOf(data);
  }

  /** The new secret is never part of the answer. */
  rotateSecret(integrationId: string): Promise<InstallationChange | null> {
    return this.change(ops.rotateTenantIntegrationSecret, integrationId);
  }

  suspend(integrationId: string): Promise<InstallationChange | null> {
    return this.change(ops.suspendTenantIntegration, integrationId);
  }

  resume(integrationId: string): Promise<InstallationChange | null> {
    return this.change(ops.resumeTenantIntegration, integrationId);
  }

  uninstall(integrationId: string): Promise<InstallationChange | null> {
    return this.change(ops.uninstallTenantIntegration, integrationId);
  }

  private async change(
    entry: OperationCatalogueEntry,
    integrationId: string,
  ): Promise<InstallationChange | null> {
    return changeOf(await dataOf(entry, { integrationId }, ACTION_FAILED));
  }
}
