import { colorSchemeOf, tenantDisplayOf } from '../tenantDisplay';
import type { TenantRelation } from '../tenantTypes';

const SCHEME_CLASSES = {
  scheme1: 'bg-sky-600 text-white',
  scheme2: 'bg-emerald-600 text-white',
  scheme3: 'bg-amber-500 text-white',
} as const;

export function TenantAvatar({ tenant, size = 40 }: { tenant: TenantRelation; size?: number }) {
  const display = tenantDisplayOf(tenant);
  return (
    <span
      aria-hidden="true"
      data-avatar-id={display.avatarId ?? ''}
      style={{ width: size, height: size }}
      className={`flex shrink-0 items-center justify-center rounded-lg text-sm font-semibold ${SCHEME_CLASSES[colorSchemeOf(tenant.id)]}`}
    >
      {[...display.shortName].slice(0, 2).join('')}
    </span>
  );
}
