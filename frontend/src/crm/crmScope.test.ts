// The service number every customer operation works in: boss, else official, else manage, of the
// current tenant (or the first relation), each trimmed.
import { afterEach, describe, expect, it } from 'vitest';
import { useTenantStore } from '@/tenant/tenantStore';
import type { CurrentTenantInfo, TenantContext, TenantRelation } from '@/tenant/tenantTypes';
import { getServiceNumberId } from './crmScope';

const relation = (fields: Partial<TenantRelation>): TenantRelation => ({
  id: 't1',
  name: 'T',
  ...fields,
});

function context(
  tenants: TenantRelation[],
  info: Partial<CurrentTenantInfo> | null,
  currentTenantId: string | null = 't1',
): TenantContext {
  return {
    accountId: 'a',
    tenants,
    currentTenantId,
    currentTenantInfo: info
      ? ({
          id: 't1',
          name: 'T',
          bossServiceNumber: null,
          employeeInfo: null,
          ...info,
        } as CurrentTenantInfo)
      : null,
    currentEmployee: null,
  };
}

afterEach(() => useTenantStore.getState().setTenantContext(null));

describe('current service number', () => {
  it.each<[string, TenantContext | null, string | null]>([
    [
      'the boss one of the tenant info',
      context([], { bossServiceNumber: { id: ' sn-boss ' } }),
      'sn-boss',
    ],
    [
      'the official one when the boss one is blank',
      context([], { bossServiceNumber: { id: '  ' }, officialServiceNumberId: 'sn-off' }),
      'sn-off',
    ],
    [
      'the manage one last',
      context([relation({ manageServiceNumberId: 'sn-man' })], null),
      'sn-man',
    ],
    [
      'the first relation when the current tenant is unknown',
      context([relation({ id: 'x', bossServiceNumberId: 'sn-first' })], null, 'gone'),
      'sn-first',
    ],
    ['none without a tenant', null, null],
  ])('is %s', (_case, ctx, expected) => {
    useTenantStore.getState().setTenantContext(ctx);
    expect(getServiceNumberId()).toBe(expected);
  });
});
