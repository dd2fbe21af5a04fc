// Inviting a member: the employee-quota gate, and the dialog against the in-process dev platform.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { adminData } from '../../../../../tools/dev-platform/src/handlers/admin.mjs';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { restartPage, signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { initDatabase } from '@/db/dbLayer';
import {
  control,
  installPlatformShell,
  platformFetch,
  requestsOf,
  type DevPlatform,
} from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { normalizeQuotaOverview } from '../quotaOverview';
import { TenantManagementPanel } from '../index';
import { usePanelTabStore } from '../panelTabStore';
import { resetServiceSettingsForTests } from '../serviceSettings';
import { inviteGateOf, inviteRecordOf, needsQuotaAuthorization } from './inviteRules';

const employeeQuota = (fields: Record<string, unknown>, authorized = false) =>
  normalizeQuotaOverview({ authorized, items: [{ code: ' employee_limit ', ...fields }] });

describe('the employee-quota gate', () => {
  it.each([
    ['no overview', null, 'open'],
    ['no employee item', normalizeQuotaOverview({ authorized: false, items: [] }), 'open'],
    ['under the limit', employeeQuota({ used: 4, limit: 5 }), 'open'],
    ['at the limit, not authorised', employeeQuota({ used: 5, limit: 5 }), 'reminder'],
    ['at the limit, authorised', employeeQuota({ used: 5, limit: 5 }, true), 'deduction'],
    ['no usage, nothing remaining', employeeQuota({ remaining: 0 }), 'reminder'],
    ['no usage, some remaining', employeeQuota({ remaining: 1 }), 'open'],
    // a known usage decides before what remains
    [
      'used below the limit though remaining says 0',
      employeeQuota({ used: 1, limit: 5, remaining: 0 }),
      'open',
    ],
  ])('%s', (_name, overview, kind) => {
    expect(inviteGateOf(overview).kind).toBe(kind);
  });

  it.each([
    ['員工配額已滿，請先完成點數扣點授權', true],
    ['员工额度不足，请先授权', true],
    ['Employee QUOTA exceeded: authorize point deduction', true],
    ['quota exceeded', false],
    ['授權失敗', false],
    ['network down', false],
  ])('"%s" needs the authorisation: %s', (text, expected) => {
    expect(needsQuotaAuthorization(text)).toBe(expected);
  });
});

const devPlatform = withDevPlatform();
const realFetch = globalThis.fetch;
const OWNER = '912345678';
const KEY = '1234567890123456';
let platform: DevPlatform;

async function ownerOnTeamHome(): Promise<void> {
  platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await signInWithOtp(OWNER);
  await control(platform, 'requests', 'DELETE');
  renderWithProviders(<TenantManagementPanel host="home" />);
  await screen.findByText('示範秘書', undefined, { timeout: 15000 });
}

const shownCode = async () => (await screen.findByTestId('invite-code')).textContent ?? '';

function setEmployeeQuota(used: number, authorized: boolean): void {
  const quota = adminData(platform.store).quota;
  Object.assign(quota.items[0], { used, limit: 5, remaining: 5 - used });
  quota.authorized = authorized;
}

beforeEach(() => {
  restartPage();
  resetServiceSettingsForTests();
  // "前往配額設定" leaves the panel on the quota tab: every case starts from the home tab
  usePanelTabStore.setState({ tabs: {} });
  vi.stubEnv('VITE_LUMO_INVITE_LINK_KEY', KEY);
});
afterEach(() => {
  vi.unstubAllEnvs();
});

describe('inviting a member', () => {
  it('shows the code the server issued with its QR image; "重新生成" asks for a new one', async () => {
    await ownerOnTeamHome();
    setEmployeeQuota(2, false);
    await userEvent.click(screen.getByRole('button', { name: '邀請成員' }));
    const dialog = await screen.findByRole('dialog', { name: '邀請成員加入服務號' });
    const first = await shownCode();
    expect(first).toMatch(/^[A-Z2-9]{8}$/);
    expect(within(dialog).getByTestId('invite-qr').getAttribute('src')).toMatch(
      /^data:image\/png;base64,/,
    );
    const [sent] = await requestsOf(platform, 'CreateInvitation');
    expect(sent.variables).toEqual({
      request: {
        type: 'JoinServiceNumber',
        tenantId: 'tenant-demo',
        serviceNumberId: 'sn-demo-boss',
      },
    });

    await userEvent.click(within(dialog).getByRole('button', { name: '重新生成' }));
    await waitFor(async () => expect(await shownCode()).not.toBe(first));
    expect(await requestsOf(platform, 'CreateInvitation')).toHaveLength(2);
  }, 45000);

  it('over the limit without authorisation: the reminder, and no code is asked for', async () => {
    await ownerOnTeamHome();
    setEmployeeQuota(5, false);
    await userEvent.click(screen.getByRole('button', { name: '邀請成員' }));
    const reminder = await screen.findByRole('dialog', { name: '配額授權提醒' });
    await userEvent.click(within(reminder).getByRole('button', { name: '前往配額設定' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(await requestsOf(platform, 'CreateInvitation')).toHaveLength(0);
  }, 45000);

  it('over the limit with deduction authorised: the cost first, then the code', async () => {
    await ownerOnTeamHome();
    setEmployeeQuota(5, true);
    await userEvent.click(screen.getByRole('button', { name: '邀請成員' }));
    const confirm = await screen.findByRole('dialog', { name: '邀請員工需扣點' });
    expect(confirm).toHaveTextContent('目前 5 / 上限 5');
    expect(confirm).toHaveTextContent('超額扣點：每位員工每月扣 100 點');
    expect(await requestsOf(platform, 'CreateInvitation')).toHaveLength(0);
    await userEvent.click(within(confirm).getByRole('button', { name: '繼續邀請' }));
    expect(await shownCode()).toMatch(/^[A-Z2-9]{8}$/);
  }, 45000);

  it('a server refusal naming the quota and its authorisation turns into the reminder', async () => {
    await ownerOnTeamHome();
    setEmployeeQuota(5, false);
    // the overview cannot be read, so the dialog opens; the server refuses the code
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'TenantQuotaUsageOverview',
      times: 1,
      msg: 'down',
    });
    await userEvent.click(screen.getByRole('button', { name: '邀請成員' }));
    await screen.findByRole('dialog', { name: '配額授權提醒' });
    expect(await requestsOf(platform, 'CreateInvitation')).toHaveLength(1);
    expect(screen.queryByTestId('invite-code')).toBeNull();
  }, 45000);
});

describe('the invite record', () => {
  it('names the code twice, the service number as id, its tenant and name', () => {
    const scope = {
      tenantId: 't1',
      profile: { id: 'sn1', name: '示範商務號', avatarId: '', description: '' },
      ownerId: '',
      ownerAccountId: '',
      officialServiceNumberId: '',
      role: null,
      viewer: {},
    };
    const record = inviteRecordOf('ABCD2345', scope);
    expect(record).toEqual({
      code: 'ABCD2345',
      inviteCode: 'ABCD2345',
      joinType: 'JoinServiceNumber',
      id: 'sn1',
      serviceNumberId: 'sn1',
      tenantId: 't1',
      name: '示範商務號',
    });
  });
});
