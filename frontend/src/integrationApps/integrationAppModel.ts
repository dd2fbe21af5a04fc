// Integration apps as the screen sees them: the records read from the server (every text a
// text), the app key and element ids, status tones and event name normalisation.

/** Fixed texts of a failed load and of a failed action without the server's msg. */
export const LOAD_FAILED = '集成應用載入失敗';
export const ACTION_FAILED = '集成應用操作失敗';

export interface IntegrationInstallation {
  installationId?: string;
  integrationId?: string;
  tenantId?: string;
  externalTenantId?: string;
  webhookUrl?: string;
  subscribedEvents: string[];
  installAckMode?: string;
  installRequestedAt?: number;
  installCompletedAt?: number;
  lastCallbackAt?: number;
  status?: string;
  createTime?: number;
  updateTime?: number;
}

export interface IntegrationApp {
  id?: string;
  appId?: string;
  appName?: string;
  provider?: string;
  category?: string;
  shortDescription?: string;
  description?: string;
  version?: number;
  iconFileId?: string;
  iconUrl?: string;
  channel?: string;
  status?: string;
  supportedEvents: string[];
  installUrl?: string;
  installAckMode?: string;
  installation: IntegrationInstallation | null;
}

/** The answer of every installation change. */
export interface InstallationChange {
  installationId?: string;
  integrationId?: string;
  webhookUrl?: string;
  subscribedEvents?: string[];
  status?: string;
  updateTime?: number;
}

type Row = Record<string, unknown>;
const isRow = (value: unknown): value is Row =>
  Boolean(value) && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : undefined;
const num = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

export function installationOf(value: unknown): IntegrationInstallation | null {
  if (!isRow(value)) return null;
  return {
    installationId: text(value.installationId),
    integrationId: text(value.integrationId),
    tenantId: text(value.tenantId),
    externalTenantId: text(value.externalTenantId),
    webhookUrl: text(value.webhookUrl),
    subscribedEvents: texts(value.subscribedEvents),
    installAckMode: text(value.installAckMode),
    installRequestedAt: num(value.installRequestedAt),
    installCompletedAt: num(value.installCompletedAt),
    lastCallbackAt: num(value.lastCallbackAt),
    status: text(value.status),
    createTime: num(value.createTime),
    updateTime: num(value.updateTime),
  };
}

export function appOf(value: unknown): IntegrationApp | null {
  if (!isRow(value)) return null;
  return {
    id: text(value.id),
    appId: text(value.appId),
    appName: text(value.appName),
    provider: text(value.provider),
    category: text(value.category),
    shortDescription: text(value.shortDescription),
    description: text(value.description),
    version: num(value.version),
    iconFileId: text(value.iconFileId),
    iconUrl: text(value.iconUrl),
    channel: text(value.channel),
    status: text(value.status),
    supportedEvents: texts(value.supportedEvents),
    installUrl: text(value.installUrl),
    installAckMode: text(value.installAckMode),
    installation: installationOf(value.installation),
  };
}

export function changeOf(value: unknown): InstallationChange | null {
  if (!isRow(value)) return null;
  return {
    installationId: text(value.installationId),
    integrationId: text(value.integrationId),
    webhookUrl: text(value.webhookUrl),
    subscribedEvents: Array.isArray(value.subscribedEvents)
      ? texts(value.subscribedEvents)
      : undefined,
    status: text(value.status),
    updateTime: num(value.updateTime),
  };
}

/** appId, else id, else appName, else "unknown". */
export function appKeyOf(app: Pick<IntegrationApp, 'appId' | 'id' | 'appName'>): string {
  return app.appId || app.id || app.appName || 'unknown';
}

/** The key as an element id part: lower-case letters and digits joined by "-". */
export function slugOf(key: string): string {
  const slug = key
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return slug || 'unknown';
}

export type StatusTone = 'active' | 'pending' | 'suspended' | 'disabled' | 'available';

export function statusToneOf(status: string | undefined): StatusTone {
  switch (status?.toLowerCase()) {
    case 'active':
      return 'active';
    case 'pending':
    case 'installing':
    case 'uninstalling':
      return 'pending';
    case 'suspended':
    case 'failed':
    case 'expired':
      return 'suspended';
    case 'disabled':
      return 'disabled';
    default:
      return 'available';
  }
}

/** The default choices, in this order. */
export const EVENT_FAMILIES = [
  'tenant.*',
  'service_number.*',
  'contact.*',
  'user.*',
  'visitor.*',
  'group.*',
  'addressbook.*',
  'notice.*',
  'session.*',
] as const;

const FAMILY_PREFIX = new Map(
  EVENT_FAMILIES.map((family) => {
    const prefix = family.slice(0, -2);
    return [prefix.replace(/_/g, ''), prefix];
  }),
);

/**
 * One event name in the server's form: "ServiceNumber.MemberAdded" → "service_number.member_added",
 * "contact" → "contact.*". Every dotted segment is kept ("session.message.created" stays whole),
 * so a stored subscription reads back as it was saved. Blank names give null.
 */
export function normaliseEvent(name: string): string | null {
  const trimmed = name.trim();
  if (!trimmed) return null;
  if (trimmed.includes('*')) return trimmed.toLowerCase();
  const snake = trimmed
    .replace(/([a-z0-9])([A-Z])/g, '$1_$2')
    .replace(/[-\s]+/g, '_')
    .toLowerCase();
  const [first, ...rest] = snake.split('.');
  const prefix = FAMILY_PREFIX.get(first.replace(/_/g, ''));
  if (!prefix) return snake;
  return rest.length ? [prefix, ...rest].join('.') : `${prefix}.*`;
}

/** Element by element, blanks dropped, the first of duplicates kept. */
export function normaliseEvents(names: readonly string[]): string[] {
  const seen = new Set<string>();
  for (const name of names) {
    const normalised = normaliseEvent(name);
    if (normalised) seen.add(normalised);
  }
  return [...seen];
}

/** The families, then the app's supported events, then its subscribed ones. */
export function eventChoicesOf(app: IntegrationApp): string[] {
  return normaliseEvents([
    ...EVENT_FAMILIES,
    ...app.supportedEvents,
    ...(app.installation?.subscribedEvents ?? []),
  ]);
}

/** Matches the search text in the app's name, provider, summary, description or category. */
export function matchesSearch(app: IntegrationApp, query: string): boolean {
  const needle = query.trim().toLowerCase();
  if (!needle) return true;
  return [app.appName, app.provider, app.shortDescription, app.description, app.category].some(
    (field) => field?.toLowerCase().includes(needle),
  );
}

export function sortedByName(apps: readonly IntegrationApp[]): IntegrationApp[] {
  return [...apps].sort((a, b) => (a.appName ?? '').localeCompare(b.appName ?? ''));
}
