// How a tenant is shown: its boss service number's name and avatar when it has them, a short
// name, a colour scheme and the account's role.
import type { TenantRelation } from './tenantTypes';

export type ColorScheme = 'scheme1' | 'scheme2' | 'scheme3';
const SCHEMES: readonly ColorScheme[] = ['scheme1', 'scheme2', 'scheme3'];
const chosen = new Map<string, ColorScheme>();

export function colorSchemeOf(tenantId: string): ColorScheme {
  const kept = chosen.get(tenantId);
  if (kept) return kept;
  let sum = 0;
  for (const char of tenantId) sum += char.codePointAt(0) ?? 0;
  const scheme = SCHEMES[sum % 3];
  chosen.set(tenantId, scheme);
  return scheme;
}

export interface TenantDisplay {
  name: string;
  shortName: string;
  avatarId?: string;
}

export function tenantDisplayOf(tenant: TenantRelation): TenantDisplay {
  const name = tenant.bossServiceNumberName || tenant.name;
  return {
    name,
    shortName: tenant.shortName || [...name][0] || '?',
    avatarId: tenant.bossServiceNumberAvatarId || tenant.avatarId,
  };
}

/** "99+" above 99, nothing at 0. */
export function badgeText(count: number | undefined): string | null {
  if (!count || count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}
