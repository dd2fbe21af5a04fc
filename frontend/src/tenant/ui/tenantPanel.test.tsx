// The sidebar and tenant panel of a signed-in session, against the in-process dev platform.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { restartPage, signInWithOtp, startApp, withDevPlatform } from '@/auth/testSupport';
import { useAuthStore } from '@/auth/authStore';
import {
  control,
  installPlatformShell,
  platformFetch,
  requestsOf,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const realFetch = globalThis.fetch;

async function startSignedIn(): Promise<void> {
  await startApp();
  await signInWithOtp();
  await waitFor(() => expect(window.location.hash).toBe('#/messages'), { timeout: 15000 });
}

const ownerRows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-demo-owner');

beforeEach(async () => {
  restartPage();
  platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  shell = await installPlatformShell(platform);
  await control(platform, 'failures', 'DELETE');
  await control(platform, 'requests', 'DELETE');
}, 30000);

async function openPanel() {
  await userEvent.click(
    await screen.findByRole('button', { name: /開啟團隊面板/ }, { timeout: 15000 }),
  );
  return screen.findByRole('dialog', { name: '團隊' }, { timeout: 15000 });
}

describe('tenant panel', () => {
  it('shows the roles and switches to the other tenant', async () => {
    await startSignedIn();
    const panel = await openPanel();
    expect(within(panel).getByText('商務號擁有者')).toBeInTheDocument();
    const partner = within(panel).getByRole('button', { name: /Lumo 夥伴商務號/ });
    expect(within(partner).getByText('秘書')).toBeInTheDocument();
    expect(within(partner).getByText('3')).toBeInTheDocument();
    await userEvent.click(partner);
    await waitFor(() =>
      expect(useAuthStore.getState().tenantContext?.currentTenantId).toBe('tenant-partner'),
    );
    const [sent] = await requestsOf(platform, 'SwitchTenant');
    expect(sent.variables).toEqual({ tenantId: 'tenant-partner' });
  }, 45000);

  it('shows the classified error of an invitation code, keeping what was typed', async () => {
    await startSignedIn();
    const panel = await openPanel();
    await userEvent.click(within(panel).getByRole('button', { name: '加入其他團隊' }));
    const dialog = await screen.findByRole('dialog', { name: '加入團隊' });
    await userEvent.click(within(dialog).getByRole('button', { name: '加入' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('請輸入邀請碼');
    await userEvent.type(within(dialog).getByLabelText('邀請碼'), 'DEMO');
    await userEvent.click(within(dialog).getByRole('button', { name: '加入' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('你已在此團隊中。');
    expect(within(dialog).getByLabelText('邀請碼')).toHaveValue('DEMO');
  }, 45000);

  it('opens the user manual from the help entry, beside the sidebar', async () => {
    await startSignedIn();
    const panel = await openPanel();
    await userEvent.click(within(panel).getByRole('button', { name: '使用說明' }));
    await waitFor(() => expect(window.location.hash).toBe('#/manual'));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: '團隊' })).toBeNull());
    const manual = await screen.findByRole('region', { name: '使用說明' }, { timeout: 15000 });
    const frame = within(manual).getByTitle('使用說明');
    expect(frame.tagName).toBe('IFRAME');
    expect(new URL(frame.getAttribute('src')!, 'app://localhost/index.html').href).toBe(
      'app://localhost/manual/document.html',
    );
    // the sidebar stays: its tenant button opens the panel again
    expect(screen.getByRole('button', { name: /開啟團隊面板/ })).toBeInTheDocument();
  }, 45000);

  it('logs out after the confirmation: the session tables are empty and the login page shows', async () => {
    await startSignedIn();
    expect(ownerRows('SELECT COUNT(*) AS n FROM auth_sessions')).toEqual([{ n: 1 }]);
    const panel = await openPanel();
    await userEvent.click(within(panel).getByRole('button', { name: '登出' }));
    const confirm = await screen.findByRole('dialog', { name: '登出' });
    await userEvent.click(within(confirm).getByRole('button', { name: '登出' }));
    await waitFor(() => expect(window.location.hash).toBe('#/login'));
    for (const table of [
      'auth_sessions',
      'auth_accounts',
      'tenant_relations',
      'tenant_employee_profiles',
    ]) {
      expect(ownerRows(`SELECT COUNT(*) AS n FROM ${table}`)).toEqual([{ n: 0 }]);
    }
    expect(await requestsOf(platform, 'Logout')).toHaveLength(1);
    expect(useAuthStore.getState().lastAccount).toBeNull();
  }, 45000);

  it('lands on the QR login when the panel refresh meets a 403 "forbidden"', async () => {
    await startSignedIn();
    await control(platform, 'failures', 'POST', {
      kind: 'http403',
      operationName: 'TenantRelations',
      times: 1,
      msg: 'forbidden',
    });
    const button = await screen.findByRole('button', { name: /開啟團隊面板/ }, { timeout: 15000 });
    // the notice is a toast that leaves again after a few seconds: watch for it from the click on
    const notice = screen.findAllByText('登入狀態已失效，請重新掃碼登入', {}, { timeout: 15000 });
    // The panel may close again before a query sees it: the click is what counts.
    await userEvent.click(button);
    expect((await notice).length).toBeGreaterThan(0);
    await waitFor(() => expect(window.location.hash).toBe('#/login?mode=scan'), {
      timeout: 15000,
    });
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(screen.queryByText(/forbidden/i)).not.toBeInTheDocument();
  }, 45000);
});
