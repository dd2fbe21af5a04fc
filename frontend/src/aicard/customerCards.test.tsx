// The customer's business cards in the profile panel against the in-process dev platform.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { restartPage, signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { installChat } from '@/chat/chatStartup';
import { initDatabase } from '@/db/dbLayer';
import {
  control,
  installPlatformShell,
  platformFetch,
  requestsOf,
  type DevPlatform,
} from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { installAicard } from './aicardStartup';
import { CustomerAicardSection } from './ui/CustomerAicardSection';
import { resetCustomerCardsForTests } from './ui/customerCards';

const devPlatform = withDevPlatform();
const realFetch = globalThis.fetch;
let platform: DevPlatform;

async function showCardsOf(
  accountId: string,
  room: { customerId: string; chatRoomId: string | null } = {
    customerId: 'customer-1',
    chatRoomId: null,
  },
): Promise<void> {
  platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  await installPlatformShell(platform);
  installAuth();
  installChat();
  installAicard();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await signInWithOtp('912345678');
  await control(platform, 'requests', 'DELETE');
  renderWithProviders(
    <CustomerAicardSection
      accountId={accountId}
      tenantId="tenant-demo"
      customerId={room.customerId}
      chatRoomId={room.chatRoomId}
      loadDetail={() => Promise.resolve(null)}
    />,
  );
}

beforeEach(async () => {
  restartPage();
  resetCustomerCardsForTests();
  await control(devPlatform(), 'aicard', 'POST', { enabled: true });
});

describe('customer cards', () => {
  it('registered but not authorised, every line hidden: the guide and the footer', async () => {
    await showCardsOf('acc-customer-unauthorized');
    const slide = await screen.findByRole('region', { name: '電子名片' }, { timeout: 15000 });
    expect(slide).toHaveTextContent('客戶尚未授權名片資料');
    expect(slide).toHaveTextContent('發送邀請經客戶同意後，即可查看完整商務資料');
    expect(within(slide).getByRole('button', { name: '邀請授權' })).toBeInTheDocument();
    const [sent] = await requestsOf(platform, 'CustomerAicardProfile');
    expect(sent.variables).toEqual({
      request: { accountId: 'acc-customer-unauthorized', tenantId: 'tenant-demo' },
    });
  }, 45000);

  it('authorised: the card with its contact lines and no invitation', async () => {
    await showCardsOf('acc-customer-authorized');
    const slide = await screen.findByRole('region', { name: '電子名片' }, { timeout: 15000 });
    expect(slide).toHaveTextContent('0900-000-000');
    expect(within(slide).queryByRole('button')).toBeNull();
  }, 45000);

  it('not on tivra: the join invitation goes into the customer room on its channel', async () => {
    await showCardsOf('acc-someone-else', {
      customerId: 'contact-room-svc-active-03',
      chatRoomId: 'room-svc-active-03',
    });
    expect(await screen.findByText('尚未加入 tivra', undefined, { timeout: 15000 })).toBeVisible();
    await userEvent.click(screen.getByRole('button', { name: '邀請加入 tivra' }));
    const dialog = await screen.findByRole('dialog', { name: '邀請客戶加入 tivra' });
    await userEvent.click(within(dialog).getByRole('button', { name: '發送邀請' }));
    await waitFor(async () => expect(await requestsOf(platform, 'SendMessage')).toHaveLength(1), {
      timeout: 10000,
    });
    const [send] = await requestsOf(platform, 'SendMessage');
    expect(JSON.stringify(send.variables)).toContain(
      'https://tivra.lumo.test/invite/acc-someone-else',
    );
    expect(JSON.stringify(send.variables)).toContain('chat.businessCard.inviteJoin.sentToCustomer');
  }, 45000);

  it('with the feature off nothing is shown and no profile is asked for', async () => {
    await control(devPlatform(), 'aicard', 'POST', { enabled: false });
    await showCardsOf('acc-customer-authorized');
    await waitFor(async () =>
      expect(await requestsOf(platform, 'RuntimeConfig')).not.toHaveLength(0),
    );
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
    expect(screen.queryByTestId('customer-aicard')).toBeNull();
    expect(await requestsOf(platform, 'CustomerAicardProfile')).toHaveLength(0);
  }, 45000);
});
