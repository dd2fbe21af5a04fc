// The tenant context of a session, built from login, switch and refresh answers.
import { tenantInfoFromRelation } from '@/auth/sessionStatements';
import type {
  CallConfig,
  CurrentTenantInfo,
  TenantContext,
  TenantEmployeeProfile,
  TenantRelation,
} from './tenantTypes';

export const DEFAULT_TENANT_NAME = '团队';

type Raw = Record<string, unknown>;

const isRecord = (value: unknown): value is Raw =>
  Boolean(value) && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown): string | undefined => {
  if (typeof value === 'string') return value.trim() ? value : undefined;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
};
const count = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;
const bool = (value: unknown): boolean | undefined =>
  typeof value === 'boolean' ? value : undefined;

export function withoutAbsent<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

const CALL_CONFIG_KEYS = [
  'enableCall',
  'enableRecording',
  'available',
  'syncStatus',
  'providerCode',
  'failureCode',
] as const;

/** Only the known keys of a call configuration are kept. */
export function normalizeCallConfig(value: unknown): CallConfig | null {
  if (!isRecord(value)) return null;
  const config: Record<string, unknown> = {};
  for (const key of CALL_CONFIG_KEYS) {
    const item = value[key];
    if (typeof item === 'boolean' || typeof item === 'string') config[key] = item;
  }
  return config as CallConfig;
}

/** One tenant of an answer, the boss service number flattened. */
export function normalizeTenantRelation(raw: unknown): TenantRelation | null {
  if (!isRecord(raw)) return null;
  const id = text(raw.id);
  if (!id) return null;
  const boss = isRecord(raw.bossServiceNumber) ? raw.bossServiceNumber : {};
  return withoutAbsent({
    type: text(raw.type),
    id,
    code: text(raw.code),
    name: text(raw.name) ?? '',
    shortName: text(raw.shortName),
    avatarId: text(raw.avatarId),
    description: text(raw.description),
    unreadCount: count(raw.unreadCount) ?? count(raw.unReadCount),
    accountId: text(raw.accountId),
    relationId: text(raw.relationId),
    openId: text(raw.openId),
    bossServiceNumberId: text(boss.id) ?? text(raw.bossServiceNumberId),
    bossServiceNumberAccountId: text(boss.accountId) ?? text(raw.bossServiceNumberAccountId),
    bossServiceNumberOwnerId: text(boss.ownerId) ?? text(raw.bossServiceNumberOwnerId),
    bossServiceNumberName: text(boss.name) ?? text(raw.bossServiceNumberName),
    bossServiceNumberAvatarId: text(boss.avatarId) ?? text(raw.bossServiceNumberAvatarId),
    bossServiceNumberDescription: text(boss.description) ?? text(raw.bossServiceNumberDescription),
    bossServiceNumberMemberRoomId:
      text(boss.memberRoomId) ?? text(raw.bossServiceNumberMemberRoomId),
    officialServiceNumberId: text(raw.officialServiceNumberId),
    manageServiceNumberId: text(raw.manageServiceNumberId),
    systemRoomId: text(raw.systemRoomId),
    joinTime: text(raw.joinTime),
    isLastTenant: bool(raw.isLastTenant),
    callConfig: raw.callConfig === undefined ? undefined : normalizeCallConfig(raw.callConfig),
  });
}

export function normalizeTenantRelations(raw: unknown): TenantRelation[] {
  return Array.isArray(raw)
    ? raw.map(normalizeTenantRelation).filter((r): r is TenantRelation => r !== null)
    : [];
}

export function normalizeEmployeeProfile(
  raw: unknown,
  tenantId?: string | null,
): TenantEmployeeProfile | null {
  if (!isRecord(raw)) return null;
  const id = text(raw.id);
  if (!id) return null;
  return withoutAbsent({
    id,
    accountId: text(raw.accountId) ?? '',
    tenantId: tenantId || text(raw.tenantId) || '',
    name: text(raw.name),
    channel: text(raw.channel),
    personRoomId: text(raw.personRoomId),
    joinType: text(raw.joinType),
    status: text(raw.status),
    avatarId: text(raw.avatarId),
  });
}

/** The current tenant info of a relation, the boss service number nested. */
export const tenantInfoOf = tenantInfoFromRelation;

/** A relation's facts missing from the info are taken from the relation. */
function completeInfo(
  info: TenantRelation,
  relation: TenantRelation | undefined,
  employee: TenantEmployeeProfile | null,
): CurrentTenantInfo {
  const merged: TenantRelation = { ...(relation ?? {}), ...info };
  if (!merged.name) merged.name = relation?.name || DEFAULT_TENANT_NAME;
  return tenantInfoOf(merged, employee);
}

export interface LoginTenantFacts {
  accountId: string;
  tenantRelations?: unknown;
  currentTenantInfo?: unknown;
  currentEmployeeInfo?: unknown;
  lastTenantId?: unknown;
}

/** The tenant context of a login result. */
export function buildTenantContext(result: LoginTenantFacts): TenantContext {
  const tenants = normalizeTenantRelations(result.tenantRelations);
  const rawInfo = isRecord(result.currentTenantInfo) ? result.currentTenantInfo : null;
  const infoRelation = rawInfo ? normalizeTenantRelation(rawInfo) : null;
  const lastTenantId = text(result.lastTenantId);
  const currentTenantId =
    infoRelation?.id ??
    lastTenantId ??
    tenants.find((t) => t.isLastTenant)?.id ??
    tenants[0]?.id ??
    null;
  const relation = tenants.find((t) => t.id === currentTenantId);
  const fromEmployee = normalizeEmployeeProfile(result.currentEmployeeInfo, currentTenantId);
  const currentEmployee =
    fromEmployee ??
    (rawInfo ? normalizeEmployeeProfile(rawInfo.employeeInfo, currentTenantId) : null);
  let currentTenantInfo: CurrentTenantInfo | null = null;
  if (infoRelation) currentTenantInfo = completeInfo(infoRelation, relation, currentEmployee);
  else if (relation)
    currentTenantInfo = tenantInfoOf(
      { ...relation, name: relation.name || DEFAULT_TENANT_NAME },
      currentEmployee,
    );
  if (currentTenantInfo && rawInfo?.callConfig !== undefined) {
    currentTenantInfo.callConfig = normalizeCallConfig(rawInfo.callConfig);
  }
  // A current tenant without its own account is the account's tenant as the info says.
  const withAccounts = tenants.map((tenant) =>
    tenant.id === currentTenantId && !tenant.accountId && currentTenantInfo?.accountId
      ? { ...tenant, accountId: currentTenantInfo.accountId }
      : tenant,
  );
  return {
    accountId: result.accountId,
    tenants: withAccounts,
    currentTenantId,
    currentTenantInfo,
    currentEmployee,
  };
}

/** The tenant the short user record names. */
export function userTenantOf(
  context: TenantContext,
  lastTenantId?: string,
): { id: string; name: string } {
  const info = context.currentTenantInfo;
  if (info) return { id: info.id, name: info.name || DEFAULT_TENANT_NAME };
  const named = lastTenantId ? context.tenants.find((t) => t.id === lastTenantId) : undefined;
  const tenant = named ?? context.tenants[0];
  if (tenant) return { id: tenant.id, name: tenant.name || DEFAULT_TENANT_NAME };
  return { id: lastTenantId || 'unknown', name: DEFAULT_TENANT_NAME };
}

export type TenantRole = 'owner' | 'secretary';

/** "owner" when the tenant's account is the context's account. */
export function roleOf(
  tenant: Pick<TenantRelation, 'accountId'>,
  context: Pick<TenantContext, 'accountId'>,
): TenantRole {
  return tenant.accountId && tenant.accountId === context.accountId ? 'owner' : 'secretary';
}
