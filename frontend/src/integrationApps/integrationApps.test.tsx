// Integration apps: the event name and key rules, and the owner's screen against the in-process
// dev platform.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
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
import {
  appKeyOf,
  appOf,
  eventChoicesOf,
  normaliseEvent,
  normaliseEvents,
  slugOf,
  statusToneOf,
} from './integrationAppModel';
import {
  installIntegrationApps,
  resetIntegrationAppsInstallForTests,
} from './integrationAppsStartup';
import { Sidebar } from '@/tenant/ui/Sidebar';
import { whenSessionSyncsIdle } from '@/db/sessionDataLayer';
import { integrationAppsApi } from './integrationAppsApi';
import IntegrationAppsScreen from './ui/IntegrationAppsScreen';

describe('event names', () => {
  it.each([
    ['ServiceNumber.MemberAdded', 'service_number.member_added'],
    ['contact', 'contact.*'],
    ['Custom-Event x', 'custom_event_x'],
    ['session.message.created', 'session.message.created'],
    ['Session.Message.Created', 'session.message.created'],
    ['service_number', 'service_number.*'],
    ['AddressBook.Updated', 'addressbook.updated'],
    ['  Tenant.*  ', 'tenant.*'],
    ['Notice.**', 'notice.**'],
    ['   ', null],
  ])('%j → %j', (name, expected) => {
    expect(normaliseEvent(name)).toBe(expected);
  });

  it('lists drop blanks and keep the first of duplicates; choices start with the families', () => {
    expect(normaliseEvents(['Contact', '', 'contact.*', 'User.Login', 'user.login'])).toEqual([
      'contact.*',
      'user.login',
    ]);
    const app = appOf({
      appId: 'a',
      supportedEvents: ['Session.Message.Created', 'Tenant'],
      installation: { subscribedEvents: ['Custom-Event x', 'contact'] },
    })!;
    expect(eventChoicesOf(app)).toEqual([
      'tenant.*',
      'service_number.*',
      'contact.*',
      'user.*',
      'visitor.*',
      'group.*',
      'addressbook.*',
      'notice.*',
      'session.*',
      'session.message.created',
      'custom_event_x',
    ]);
  });
});

describe('app keys and tones', () => {
  it.each([
    [{ appId: 'My App!!' }, 'my-app'],
    [{ id: '--X_1--' }, 'x-1'],
    [{ appName: '中文' }, 'unknown'],
    [{ appName: '' }, 'unknown'],
    [{}, 'unknown'],
  ])('%j has the element id part %j', (app, slug) => {
    expect(slugOf(appKeyOf(app))).toBe(slug);
  });

  it.each([
    ['Active', 'active'],
    ['uninstalling', 'pending'],
    ['Expired', 'suspended'],
    ['Disabled', 'disabled'],
    ['Whatever', 'available'],
    [undefined, 'available'],
  ])('status %j has the tone %j', (status, tone) => {
    expect(statusToneOf(status)).toBe(tone);
  });

  it('reads every text field as text and ignores foreign values', () => {
    const app = appOf({ appName: '<b>x</b>', version: 'two', supportedEvents: ['a', 3, null] })!;
    expect(app.appName).toBe('<b>x</b>');
    expect(app.version).toBeUndefined();
    expect(app.supportedEvents).toEqual(['a']);
    expect(app.installation).toBeNull();
  });
});

const devPlatform = withDevPlatform();
const realFetch = globalThis.fetch;
let platform: DevPlatform;

async function signIn(mobile: string): Promise<void> {
  platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  await installPlatformShell(platform);
  installAuth();
  resetIntegrationAppsInstallForTests();
  installIntegrationApps();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await control(platform, 'failures', 'DELETE');
  await signInWithOtp(mobile);
  await control(platform, 'requests', 'DELETE');
}

async function openScreen(mobile = '912345678'): Promise<void> {
  await signIn(mobile);
  renderWithProviders(
    <>
      <Toaster />
      <IntegrationAppsScreen />
    </>,
  );
}

const PROBE_TENANT = 'tenant-probe';

/**
 * The app lists asked for the signed-in user's tenants. A list asked for another tenant goes the
 * same way as any asked before it (the lazily loaded repository, the shell's relay): once it is
 * answered, every one asked before it is in the platform's log too.
 */
async function tenantListRequests() {
  await whenSessionSyncsIdle();
  await integrationAppsApi()
    .list(PROBE_TENANT)
    .catch(() => undefined);
  const logged = await requestsOf(platform, 'TenantIntegrationApps');
  const probe = (r: (typeof logged)[number]) => r.variables?.tenantId === PROBE_TENANT;
  expect(logged.filter(probe)).toHaveLength(1);
  return logged.filter((r) => !probe(r));
}

const card = (name: string) => screen.getByRole('article', { name });
const button = (name: string, label: string) =>
  within(card(name)).getByRole('button', { name: label });

beforeEach(() => {
  restartPage();
});

describe('the integration apps screen', () => {
  it('a member who is not the owner sees the permission text and nothing is asked', async () => {
    await openScreen('912000111');
    expect(await screen.findByText('暫無集成應用管理權限')).toBeInTheDocument();
    expect(await tenantListRequests()).toHaveLength(0);
    expect(screen.queryByRole('article')).toBeNull();
  }, 30000);

  it('lists the apps by name, offers resume for a suspended one and neither while pending', async () => {
    await openScreen();
    await screen.findByRole('article', { name: 'Billing Hook' }, { timeout: 15000 });
    expect(screen.getAllByRole('article').map((item) => item.getAttribute('aria-label'))).toEqual([
      'Billing Hook',
      'Chat Export',
      'CRM Sync',
      'Helpdesk Bridge',
      'Lead Capture',
      'Legacy Archive',
      'Order Notifier',
      'Survey Bot',
      'Ticket Import',
    ]);
    expect(within(card('Survey Bot')).getByText('已暫停')).toBeInTheDocument();
    expect(button('Survey Bot', '恢復訂閱')).toBeEnabled();
    expect(within(card('Survey Bot')).queryByRole('button', { name: '暫停訂閱' })).toBeNull();
    expect(within(card('Order Notifier')).getByText('訂閱中')).toBeInTheDocument();
    expect(button('Order Notifier', '暫停訂閱')).toBeDisabled();
    expect(within(card('CRM Sync')).getByText('可訂閱')).toBeInTheDocument();
    expect(within(card('CRM Sync')).getByText('Acme Cloud · 版本 1')).toBeInTheDocument();

    await userEvent.type(
      screen.getByRole('searchbox', { name: '搜尋應用名稱、提供者或說明' }),
      'tivra',
    );
    expect(screen.getAllByRole('article').map((item) => item.getAttribute('aria-label'))).toEqual([
      'Helpdesk Bridge',
      'Ticket Import',
    ]);
    await userEvent.type(screen.getByRole('searchbox'), 'zzz');
    expect(screen.getByText('找不到符合搜尋條件的集成應用')).toBeInTheDocument();
  }, 30000);

  it('a running action disables only its own app; the answer is reloaded into the card', async () => {
    await openScreen();
    await screen.findByRole('article', { name: 'Survey Bot' }, { timeout: 15000 });
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      operationName: 'ResumeTenantIntegration',
      delayMs: 800,
      times: 1,
    });
    await userEvent.click(button('Survey Bot', '恢復訂閱'));
    expect(
      within(card('Survey Bot')).getByRole('progressbar', { name: '恢復訂閱' }),
    ).toBeInTheDocument();
    for (const label of ['更新配置', '輪換密鑰', '恢復訂閱', '取消訂閱']) {
      expect(button('Survey Bot', label)).toBeDisabled();
    }
    for (const label of ['更新配置', '輪換密鑰', '暫停訂閱', '取消訂閱']) {
      expect(button('Helpdesk Bridge', label)).toBeEnabled();
    }
    await userEvent.click(button('Helpdesk Bridge', '輪換密鑰'));
    expect(await screen.findByText('密鑰已輪換')).toBeInTheDocument();
    expect(await screen.findByText('已恢復集成應用')).toBeInTheDocument();
    await waitFor(() => expect(within(card('Survey Bot')).getByText('已訂閱')).toBeInTheDocument());
    expect(button('Survey Bot', '暫停訂閱')).toBeEnabled();
  }, 30000);

  it('a refusal is toasted with its msg and the list stays', async () => {
    await openScreen();
    await screen.findByRole('article', { name: 'Legacy Archive' }, { timeout: 15000 });
    await userEvent.click(button('Legacy Archive', '暫停訂閱'));
    expect(await screen.findByText('目前狀態 Disabled 無法變更')).toBeInTheDocument();
    expect(card('Legacy Archive')).toBeInTheDocument();
    expect(button('Legacy Archive', '暫停訂閱')).toBeEnabled();
  }, 30000);

  it('subscribes, then saves an https webhook with normalised events', async () => {
    await openScreen();
    await screen.findByRole('article', { name: 'CRM Sync' }, { timeout: 15000 });
    await userEvent.click(button('CRM Sync', '訂閱'));
    expect(await screen.findByText('已送出集成應用訂閱')).toBeInTheDocument();
    const [install] = await requestsOf(platform, 'InstallTenantIntegrationApp');
    expect(install.variables).toEqual({ input: { appId: 'crm-sync', tenantId: 'tenant-demo' } });
    await waitFor(() => expect(within(card('CRM Sync')).getByText('訂閱中')).toBeInTheDocument());
    expect(button('CRM Sync', '暫停訂閱')).toBeDisabled();

    await userEvent.click(button('CRM Sync', '更新配置'));
    const form = screen.getByRole('form', { name: '更新安裝配置' });
    const save = within(form).getByRole('button', { name: '儲存配置' });
    expect(within(form).getByText('尚未選擇事件')).toBeInTheDocument();
    expect(save).toBeDisabled();
    await userEvent.type(
      within(form).getByLabelText('Webhook 地址'),
      '  https://hooks.lumo.test/crm  ',
    );
    expect(save).toBeDisabled();
    await userEvent.click(
      within(form).getByRole('checkbox', { name: 'service_number.member_added' }),
    );
    await userEvent.click(within(form).getByRole('checkbox', { name: 'session.message.created' }));
    await userEvent.click(within(form).getByRole('checkbox', { name: 'contact.*' }));
    await userEvent.click(within(form).getByRole('button', { name: '移除 contact.*' }));
    expect(save).toBeEnabled();
    await userEvent.click(save);

    expect(await screen.findByText('配置已更新')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('form', { name: '更新安裝配置' })).toBeNull());
    const [update] = await requestsOf(platform, 'UpdateTenantIntegrationApp');
    expect(update.variables).toEqual({
      input: {
        integrationId: expect.stringMatching(/^int-crm-sync-/),
        webhookUrl: 'https://hooks.lumo.test/crm',
        subscribedEvents: ['service_number.member_added', 'session.message.created'],
      },
    });

    await userEvent.click(within(card('CRM Sync')).getByRole('button', { name: '查看詳情' }));
    const sheet = await screen.findByRole('region', { name: 'CRM Sync' });
    await waitFor(() =>
      expect(within(sheet).getByText('https://hooks.lumo.test/crm')).toBeInTheDocument(),
    );
    expect(
      within(within(sheet).getByRole('list', { name: '訂閱事件' })).getAllByRole('listitem'),
    ).toHaveLength(2);
  }, 45000);
});

describe('the sidebar entry', () => {
  it('is shown to the owner of a tenant with apps when there is no mini-app list', async () => {
    await signIn('912345678');
    renderWithProviders(<Sidebar />, { route: '/integration-apps' });
    const entry = await screen.findByRole('button', { name: '集成應用' }, { timeout: 15000 });
    expect(entry).toHaveAttribute('aria-current', 'page');
    expect(await requestsOf(platform, 'TenantIntegrationApps')).toHaveLength(1);
  }, 30000);

  it('is not shown to another member, who does not ask for the list', async () => {
    await signIn('912000111');
    renderWithProviders(<Sidebar />);
    await screen.findByRole('button', { name: /示範/ }, { timeout: 15000 });
    expect(await tenantListRequests()).toHaveLength(0);
    expect(screen.queryByRole('button', { name: '集成應用' })).toBeNull();
  }, 30000);
});
