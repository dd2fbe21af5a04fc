// Display texts of an app derived from its record.
import type { TFunction } from 'i18next';
import type { IntegrationApp } from '../integrationAppModel';

const KNOWN_STATUSES = new Set([
  'Active',
  'Pending',
  'Suspended',
  'Disabled',
  'Installing',
  'Failed',
  'Expired',
  'Uninstalling',
]);

export function statusLabelOf(app: IntegrationApp, t: TFunction): string {
  const status = app.installation ? app.installation.status : undefined;
  if (!app.installation) return t('apps.status.none');
  if (status && KNOWN_STATUSES.has(status)) return t(`apps.status.${status}`);
  return status ?? '';
}

export const nameOf = (app: IntegrationApp, t: TFunction): string =>
  app.appName?.trim() || app.appId?.trim() || t('apps.unnamed');

export function providerLineOf(app: IntegrationApp, t: TFunction): string {
  const provider = app.provider?.trim() || t('apps.defaultProvider');
  return app.version !== undefined
    ? `${provider} · ${t('apps.version', { version: app.version })}`
    : provider;
}
