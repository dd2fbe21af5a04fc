// Who and where every customer operation works for: the current service number (boss, else
// official, else manage, of the current tenant or the first tenant relation), the current tenant
// and the favourite user. The user id is cached until the next session reset, so the next account
// never reads the last one's favourites.
import { useAuthStore } from '@/auth/authStore';
import { getDbClient } from '@/db/dbLayer';
import { sessionGuard } from '@/session/accountSession';
import { useTenantStore } from '@/tenant/tenantStore';
import type { TenantContext, TenantRelation } from '@/tenant/tenantTypes';

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

function context(): TenantContext | null {
  return useTenantStore.getState().context ?? useAuthStore.getState().tenantContext ?? null;
}

function currentRelation(ctx: TenantContext | null): TenantRelation | null {
  if (!ctx) return null;
  return ctx.tenants.find((tenant) => tenant.id === ctx.currentTenantId) ?? ctx.tenants[0] ?? null;
}

export function getServiceNumberId(): string | null {
  const ctx = context();
  const info = ctx?.currentTenantInfo;
  const relation = currentRelation(ctx);
  const candidates = [
    info?.bossServiceNumber?.id,
    relation?.bossServiceNumberId,
    info?.officialServiceNumberId,
    relation?.officialServiceNumberId,
    info?.manageServiceNumberId,
    relation?.manageServiceNumberId,
  ];
  for (const candidate of candidates) {
    const id = trimmed(candidate);
    if (id) return id;
  }
  return null;
}

export function getCurrentTenantId(): string | null {
  const fromContext = trimmed(context()?.currentTenantId);
  if (fromContext) return fromContext;
  const stored = useAuthStore.getState().tenantContext?.currentTenantId;
  return trimmed(stored) || null;
}

let cachedUserId: string | null = null;

/** The signed-in account id, else user_config "current_user_id". */
export async function getCurrentUserId(): Promise<string | null> {
  const state = useAuthStore.getState();
  const fromAuth = trimmed(state.authContext?.account.id) || trimmed(state.user?.id);
  if (fromAuth) {
    cachedUserId = fromAuth;
    return fromAuth;
  }
  if (cachedUserId) return cachedUserId;
  const stillCurrent = sessionGuard();
  const db = await getDbClient();
  const row = await db.queryOne<{ value: unknown }>(
    "SELECT value FROM user_config WHERE key = 'current_user_id'",
  );
  const id = trimmed(row?.value) || null;
  // a read that outlived its session answers its caller but is not kept for the next one
  if (stillCurrent()) cachedUserId = id;
  return id;
}

export function resetCrmScopeCache(): void {
  cachedUserId = null;
}
