// The tenant management panel and its team home against the in-process dev platform.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useAuthStore } from '@/auth/authStore';
import { restartPage, withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { Route, Routes } from 'react-router-dom';
import { MessagesView } from '@/chat/windows/MessagesView';
import { RightPanel } from '@/chat/windows/RightPanel';
import { Sidebar } from '../ui/Sidebar';
import { useTenantStore } from '../tenantStore';
import { CAPABILITY_TEXTS, createTenantAdminOperations } from './adminOperations';
import { signInToPlatform } from './adminTestSupport';
import { TenantManagementPanel, registerTenantManagementTab } from './index';
import { resetServiceSettingsForTests } from './serviceSettings';
import { tenantAdminApi } from './tenantNamespace';

const devPlatform = withDevPlatform();
const OWNER = '912345678';
const SECRETARY = '912000111';
let platform: DevPlatform;
let shell: FakeShell;

async function signedIn(mobile: string): Promise<void> {
  platform = devPlatform();
  shell = await signInToPlatform(platform, mobile);
}

const memberRow = (name: string) => screen.getByText(name).closest('li') as HTMLElement;

beforeEach(() => {
  restartPage();
  resetServiceSettingsForTests();
});

describe('without a server data source', () => {
  it('every write names the capability it lacks; the quota overview is empty', async () => {
    const local = createTenantAdminOperations({ dataMode: 'sqlite' });
    await expect(
      local.createInvitation({ tenantId: 't', serviceNumberId: 's', type: 'JoinServiceNumber' }),
    ).rejects.toThrow(CAPABILITY_TEXTS.invitation);
    await expect(
      local.setMemberPrivilege({ serviceNumberId: 's', memberId: 'm', privilege: 'Manager' }),
    ).rejects.toThrow(CAPABILITY_TEXTS.members);
    await expect(
      local.bindLineChannel({
        providerId: 'p',
        channelId: 'c',
        channelSecret: 'x',
        serviceNumberId: 's',
      }),
    ).rejects.toThrow(CAPABILITY_TEXTS.channels);
    expect(await local.getTenantQuotaUsageOverview()).toEqual({
      snapshotTime: null,
      authorized: false,
      items: [],
    });
  });
});

describe("the sidebar's team home", () => {
  it('opens the administration in the messages view without any team room, and closes', async () => {
    await signedIn(OWNER);
    renderWithProviders(
      <>
        <Sidebar />
        <Routes>
          <Route path="/messages" element={<MessagesView renderRoomList={() => null} />} />
        </Routes>
      </>,
      { route: '/messages' },
    );
    await userEvent.click(await screen.findByRole('button', { name: '團隊主頁' }));
    const home = await screen.findByTestId('team-home-host');
    await within(home).findByText('示範秘書', undefined, { timeout: 15000 });
    expect(within(home).getByRole('tab', { name: '主頁' })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    expect(screen.getByRole('button', { name: '團隊主頁' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    await userEvent.click(within(home).getByRole('button', { name: '關閉' }));
    expect(screen.queryByTestId('team-home-host')).toBeNull();
  }, 45000);
});

describe('tenant management panel', () => {
  it('a Common member sees the home tab, no member actions, and the quota permission text', async () => {
    await signedIn(SECRETARY);
    const undo = registerTenantManagementTab({
      id: 'tags',
      Content: ({ openTab }) =>
        createElement('button', { type: 'button', onClick: () => openTab('quota') }, 'to quota'),
    });
    try {
      renderWithProviders(<TenantManagementPanel host="team-room" />);
      await screen.findByText('示範擁有者', undefined, { timeout: 15000 });
      const tabs = within(screen.getByRole('tablist')).getAllByRole('tab');
      expect(tabs.map((tab) => tab.textContent)).toEqual(['主頁', '標籤管理']);
      expect(within(memberRow('示範秘書')).getByText('目前帳號')).toBeInTheDocument();
      expect(within(memberRow('示範秘書')).getByText('成員')).toBeInTheDocument();
      expect(screen.queryByRole('button', { name: /設為管理員|移除成員/ })).toBeNull();

      await userEvent.click(screen.getByRole('tab', { name: '標籤管理' }));
      await userEvent.click(screen.getByRole('button', { name: 'to quota' }));
      expect(screen.getByRole('alert')).toHaveTextContent(
        '你沒有配額設定權限，請聯絡團隊擁有者或管理員完成授權。',
      );
      expect(screen.getByRole('tab', { name: '標籤管理' })).toHaveAttribute(
        'aria-selected',
        'true',
      );
    } finally {
      undo();
    }
    // a privilege forced past the screen is the server's to refuse
    await expect(
      tenantAdminApi().setMemberPrivilege({
        serviceNumberId: 'sn-demo-boss',
        memberId: 'emp-demo-owner',
        privilege: 'Common',
      }),
    ).rejects.toThrow('只有擁有者可以調整角色');
    // a refusal of what the member may not do is not a lost session
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  }, 45000);

  it('the owner promotes the secretary (held by the server) and renames the service number', async () => {
    await signedIn(OWNER);
    renderWithProviders(<TenantManagementPanel host="home" />);
    await screen.findByText('示範秘書', undefined, { timeout: 15000 });
    await userEvent.click(screen.getByRole('button', { name: '設為管理員 示範秘書' }));
    await waitFor(() =>
      expect(within(memberRow('示範秘書')).getByText('管理員')).toBeInTheDocument(),
    );
    const [sent] = await requestsOf(platform, 'SetMemberPrivilege');
    expect(sent.variables).toEqual({
      request: {
        serviceNumberId: 'sn-demo-boss',
        memberId: 'emp-demo-agent',
        privilege: 'Manager',
      },
    });
    const refreshed = await tenantAdminApi().listServiceNumberMembers('sn-demo-boss');
    expect(refreshed.find((m) => m.memberId === 'emp-demo-agent')?.privilege).toBe('Manager');
    expect(screen.getByRole('button', { name: '設為成員 示範秘書' })).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: '編輯服務號名稱' }));
    const input = screen.getByLabelText('服務號名稱');
    await userEvent.clear(input);
    await userEvent.type(input, '  新的商務號  ');
    await userEvent.click(screen.getByRole('button', { name: '儲存' }));
    await screen.findByText('新的商務號');
    const relationOf = () =>
      useTenantStore.getState().context?.tenants.find((t) => t.id === 'tenant-demo');
    expect(relationOf()?.bossServiceNumberName).toBe('新的商務號');
    expect(useAuthStore.getState().tenantContext?.currentTenantInfo?.bossServiceNumber?.name).toBe(
      '新的商務號',
    );
    await waitFor(() =>
      expect(
        shell.database!.raw(
          "SELECT boss_service_number_name AS name FROM tenant_relations WHERE id = 'tenant-demo'",
          [],
          'lumo-acc-demo-owner',
        ),
      ).toEqual([{ name: '新的商務號' }]),
    );
    // a blank or unchanged name sends nothing
    await control(platform, 'requests', 'DELETE');
    await userEvent.click(screen.getByRole('button', { name: '編輯服務號名稱' }));
    await userEvent.click(screen.getByRole('button', { name: '儲存' }));
    await act(async () => undefined);
    expect(await requestsOf(platform, 'UpdateServiceNumber')).toHaveLength(0);
  }, 45000);

  it('shows the Manager, drops the removed row, and patches the owner a snapshot lacks', async () => {
    await signedIn(OWNER);
    const view = renderWithProviders(<TenantManagementPanel host="home" />);
    await screen.findByText('示範管理員', undefined, { timeout: 15000 });
    expect(within(memberRow('示範管理員')).getByText('管理員')).toBeInTheDocument();
    expect(screen.queryByText('已離開的成員')).toBeNull();
    const names = () =>
      screen
        .getAllByRole('listitem')
        .map((row) => row.textContent ?? '')
        .filter((text) => /示範/.test(text));
    expect(names()[0]).toContain('示範擁有者');
    // the owner may demote the Manager
    expect(screen.getByRole('button', { name: '設為成員 示範管理員' })).toBeInTheDocument();
    view.unmount();

    await control(platform, 'members', 'POST', { dropOwner: true });
    try {
      renderWithProviders(<TenantManagementPanel host="home" />);
      await screen.findByText('示範管理員', undefined, { timeout: 15000 });
      const owner = memberRow('示範擁有者');
      expect(within(owner).getByText('擁有者')).toBeInTheDocument();
      expect(within(owner).getByText('目前帳號')).toBeInTheDocument();
      const tabs = within(screen.getByRole('tablist')).getAllByRole('tab');
      expect(tabs.length).toBeGreaterThan(2);
    } finally {
      await control(platform, 'members', 'POST', { dropOwner: false });
    }
  }, 45000);

  it('removes a member after the confirmation; the list follows', async () => {
    await signedIn(OWNER);
    renderWithProviders(<TenantManagementPanel host="home" />);
    await screen.findByText('示範秘書', undefined, { timeout: 15000 });
    await userEvent.click(screen.getByRole('button', { name: '移除成員 示範秘書' }));
    const dialog = await screen.findByRole('dialog', { name: '移除成員' });
    expect(dialog).toHaveTextContent(
      '確定要移除「示範秘書」嗎？移除後該成員將無法繼續管理此服務號。',
    );
    await userEvent.click(within(dialog).getByRole('button', { name: '確定' }));
    await waitFor(() => expect(screen.queryByText('示範秘書')).toBeNull());
    expect(screen.getByText('示範擁有者')).toBeInTheDocument();
  }, 45000);

  it('is the team room\'s right panel "團隊主頁"', async () => {
    await signedIn(OWNER);
    renderWithProviders(
      <RightPanel
        roomId="room-demo-members"
        panel="teamHome"
        share={0.4}
        windowWidth={1200}
        overlay={false}
        onClose={() => undefined}
      />,
    );
    expect(screen.getByRole('heading', { name: '團隊主頁' })).toBeInTheDocument();
    expect(
      await screen.findByText('示範擁有者', undefined, { timeout: 15000 }),
    ).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: '主頁' })).toHaveAttribute('aria-selected', 'true');
  }, 45000);

  it('service settings: an untouched form cannot save; a change saves with no notice types while the notice is off', async () => {
    await signedIn(OWNER);
    renderWithProviders(<TenantManagementPanel host="home" />);
    await userEvent.click(await screen.findByRole('tab', { name: '服務設定' }, { timeout: 15000 }));
    const workTime = await screen.findByLabelText('工作時間');
    expect(workTime).toHaveValue('00:00-23:59');
    // preloaded with the panel; the tab reads the same load
    expect(await requestsOf(platform, 'ServiceNumberConfigItem')).toHaveLength(1);
    const save = screen.getByRole('button', { name: '儲存' });
    expect(save).toBeDisabled();
    await userEvent.click(screen.getByLabelText('調查結果通知'));
    await userEvent.click(screen.getByLabelText('電子郵件'));
    await userEvent.click(screen.getByLabelText('調查結果通知'));
    expect(save).toBeEnabled();
    await userEvent.clear(workTime);
    await userEvent.type(workTime, '09:00-18:00');
    await userEvent.click(save);
    await waitFor(() => expect(save).toBeDisabled());
    const [sent] = await requestsOf(platform, 'SaveServiceNumberConfig');
    expect(sent.variables).toMatchObject({
      request: { serviceNumberId: 'sn-demo-boss', workTime: '09:00-18:00', noticeType: [] },
    });
    expect(await requestsOf(platform, 'SaveServiceNumberRobot')).toHaveLength(1);
  }, 45000);
});
