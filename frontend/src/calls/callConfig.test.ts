// The tenant's call configuration against the in-process dev platform: fetched at sign-in, kept
// in the tenant context, refreshed at most every 900 s on focus unless forced, refreshed at once
// by a tenant switch, and offering calls only when switched on and available.
import { act, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { restartPage, signedInSession, withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf } from '@/test/devPlatformShell';
import {
  fetchTenantCallConfig,
  resetCallConfigSyncForTests,
  syncTenantCallConfig,
  whenCallConfigSyncsIdle,
} from '@/tenant/callConfigSync';
import { switchTenantFromUi } from '@/tenant/tenantSwitch';
import { useTenantStore } from '@/tenant/tenantStore';
import { callsEnabled } from './callConfig';

const devPlatform = withDevPlatform();
const currentConfig = () => useTenantStore.getState().context?.currentTenantInfo?.callConfig;

beforeEach(async () => {
  restartPage();
  resetCallConfigSyncForTests();
  await control(devPlatform(), 'calls/config', 'POST', {
    tenantId: 'tenant-demo',
    enableCall: true,
    available: true,
  });
  await signedInSession(devPlatform());
}, 30000);

describe('tenant call configuration', () => {
  it('focus refreshes once within 900 s; a forced sync and a tenant switch ask again at once', async () => {
    await waitFor(() => expect(callsEnabled(currentConfig())).toBe(true));
    await control(devPlatform(), 'requests', 'DELETE');
    await control(devPlatform(), 'calls/config', 'POST', {
      tenantId: 'tenant-demo',
      available: false,
    });
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('focus'));
    await whenCallConfigSyncsIdle();
    // the sign-in sync was moments ago: no request yet, calls still offered
    expect(await requestsOf(devPlatform(), 'TenantCallConfig')).toHaveLength(0);
    await syncTenantCallConfig('tenant-demo', { force: true });
    expect(currentConfig()).toMatchObject({ enableCall: true, available: false });
    expect(callsEnabled(currentConfig())).toBe(false);

    const later = Date.now() + 900_000;
    await syncTenantCallConfig('tenant-demo', {}, () => later);
    await syncTenantCallConfig('tenant-demo', {}, () => later + 1000);
    expect(await requestsOf(devPlatform(), 'TenantCallConfig')).toHaveLength(2);

    await act(() => switchTenantFromUi('tenant-partner'));
    await waitFor(async () => {
      const asked = await requestsOf(devPlatform(), 'TenantCallConfig');
      expect(asked.at(-1)?.headers['x-tenant-id']).toBe('tenant-partner');
    });
    await waitFor(() => expect(currentConfig()).toMatchObject({ enableRecording: true }));
  });

  it('a blank tenant sends nothing; a refusal gives null', async () => {
    await control(devPlatform(), 'requests', 'DELETE');
    expect(await fetchTenantCallConfig('  ')).toBeNull();
    expect(await requestsOf(devPlatform(), 'TenantCallConfig')).toHaveLength(0);
    expect(await fetchTenantCallConfig('tenant-unknown')).toBeNull();
  });

  it.each([
    [{ enableCall: true, available: true }, true],
    [{ enableCall: true, available: false }, false],
    [{ enableCall: true }, false],
    [{ available: true }, false],
    [null, false],
  ])('%j offers calls: %s', (config, offered) => {
    expect(callsEnabled(config)).toBe(offered);
  });
});
