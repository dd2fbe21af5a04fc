// The customer profile in a service room's right panel, against the in-process dev platform, as
// the demo secretary: the marks of the room's customer as the database holds them, the favourite
// and VIP toggles through to the server and the local rows, "發消息" and the business cards.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installAicard } from '@/aicard/aicardStartup';
import { withDevPlatform } from '@/auth/testSupport';
import { refreshCrm } from '@/sync/crmJobs';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { whenChatIdle } from '../roomList/chatBackground';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { resetWindowPanels } from '../windows/panelStore';
import { openWindow } from '../windows/windowActions';
import { chatWindowOf, renderMessagesScreen } from '../windows/windowTestSupport';

const devPlatform = withDevPlatform();
// the secretary's favourite, whose account has an authorised business card
const FAVOURED = { roomId: 'room-svc-active-01', customerId: 'contact-room-svc-active-01' };
// neither a favourite of the secretary nor VIP
const PLAIN = { roomId: 'room-svc-active-02', customerId: 'contact-room-svc-active-02' };
let platform: DevPlatform;
let shell: FakeShell;

const rows = (sql: string, params: unknown[]) =>
  shell.database!.raw(sql, params, SECRETARY_DB) as Array<Record<string, unknown>>;

async function openProfile(roomId: string): Promise<HTMLElement> {
  await renderMessagesScreen();
  await act(() => openWindow(roomId));
  await waitFor(() => expect(chatWindowOf(roomId)).not.toBeNull());
  fireEvent.click(within(chatWindowOf(roomId)!).getByTestId('panel-toggle'));
  const panel = await screen.findByTestId('right-panel');
  await within(panel).findByTestId('profile-actions');
  return panel;
}

beforeEach(async () => {
  platform = devPlatform();
  await control(platform, 'crm/reseed', 'POST');
  shell = await signedInSecretary(platform, undefined, installAicard);
  resetChatStores();
  resetChatInstallForTests();
  installChat();
  await whenChatIdle();
  await refreshCrm();
}, 30000);

afterEach(() => resetWindowPanels());

describe("the service room's customer profile", { timeout: 40000 }, () => {
  it('shows a favourite as one and takes the favourite off on the server and locally', async () => {
    const panel = await openProfile(FAVOURED.roomId);
    const favourite = await within(panel).findByRole('button', { name: '取消收藏' });
    expect(favourite).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(favourite);
    await waitFor(async () => expect(await requestsOf(platform, 'RemoveFavorite')).toHaveLength(1));
    expect(await screen.findByText('已取消收藏')).toBeInTheDocument();
    await within(panel).findByRole('button', { name: '加入收藏' });
    expect(
      rows('SELECT 1 FROM client_favorites WHERE client_id = ?', [FAVOURED.customerId]),
    ).toEqual([]);
  });

  it('adds a favourite and marks VIP, each through the server into the database', async () => {
    const panel = await openProfile(PLAIN.roomId);
    fireEvent.click(await within(panel).findByRole('button', { name: '加入收藏' }));
    await waitFor(async () => expect(await requestsOf(platform, 'AddFavorite')).toHaveLength(1));
    expect(await screen.findByText('已加入收藏')).toBeInTheDocument();
    await within(panel).findByRole('button', { name: '取消收藏' });
    expect(
      rows('SELECT user_id FROM client_favorites WHERE client_id = ?', [PLAIN.customerId]),
    ).toEqual([{ user_id: 'acc-demo-agent' }]);

    fireEvent.click(within(panel).getByRole('button', { name: '設為 VIP' }));
    await waitFor(async () =>
      expect(await requestsOf(platform, 'VipBindLabelObject')).toHaveLength(1),
    );
    expect(await screen.findByText('已設為 VIP')).toBeInTheDocument();
    await within(panel).findByRole('button', { name: '取消 VIP' });
    expect(rows('SELECT is_vip FROM clients WHERE id = ?', [PLAIN.customerId])).toEqual([
      { is_vip: 1 },
    ]);
  });

  it('puts the keyboard into the room\'s composer on "發消息"', async () => {
    const panel = await openProfile(PLAIN.roomId);
    fireEvent.click(within(panel).getByRole('button', { name: '發消息' }));
    const composer = chatWindowOf(PLAIN.roomId)!.querySelector('[data-testid="composer"] textarea');
    await waitFor(() => expect(document.activeElement).toBe(composer));
  });

  it("shows the customer's business cards", async () => {
    const panel = await openProfile(FAVOURED.roomId);
    const cards = await within(panel).findByTestId('customer-aicard', {}, { timeout: 10000 });
    expect(await within(cards).findByText('已授權客戶')).toBeInTheDocument();
  });
});
