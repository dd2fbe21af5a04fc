// "Open the chat with the profile": a customer's avatar in the customers view opens the
// customer's room in the messages view with the customer's profile beside it, as the demo
// secretary against the in-process dev platform; a plain card click opens the room alone.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dataClient } from '@/api/dataClient';
import { withDevPlatform } from '@/auth/testSupport';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { whenChatIdle } from '@/chat/roomList/chatBackground';
import { signedInSecretary } from '@/chat/testSupport';
import { MessagesScreen } from '@/chat/ui/MessagesScreen';
import { resetWindowPanels, useWindowPanelStore } from '@/chat/windows/panelStore';
import { whenWindowsSettled } from '@/chat/windows/windowActions';
import { refreshCrm } from '@/sync/crmJobs';
import { control } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { CustomerView } from './CustomersScreen';
import { LAST_REFRESH_KEY, resetCustomerViewCache } from './customerViewCache';

const devPlatform = withDevPlatform();
const CUSTOMER = 'contact-room-svc-active-01';
const ROOM = 'room-svc-active-01';

beforeEach(async () => {
  const platform = devPlatform();
  await control(platform, 'crm/reseed', 'POST');
  await signedInSecretary(platform);
  resetChatStores();
  resetChatInstallForTests();
  installChat();
  await whenChatIdle();
  await refreshCrm();
  resetCustomerViewCache();
  localStorage.setItem(LAST_REFRESH_KEY, String(Date.now()));
}, 30000);

afterEach(() => resetWindowPanels());

function mount() {
  renderWithProviders(
    <Routes>
      <Route path="/customers" element={<CustomerView crm={dataClient.crm} />} />
      <Route path="/messages" element={<MessagesScreen />} />
    </Routes>,
    { route: '/customers' },
  );
}

const cardOf = async (id: string) => {
  await waitFor(
    () => expect(document.querySelector(`aside [data-customer-id="${id}"]`)).not.toBeNull(),
    {
      timeout: 10000,
    },
  );
  return document.querySelector<HTMLElement>(`aside [data-customer-id="${id}"]`)!;
};

describe('the chat with the profile', { timeout: 60000 }, () => {
  it("opens the room with the customer's profile from the avatar", async () => {
    mount();
    const card = await cardOf(CUSTOMER);
    fireEvent.click(within(card).getByRole('button', { name: '開啟聊天室與客戶資料' }));
    // the room's window and the panel come after the customer's room is looked up and opened,
    // which takes a while on a loaded machine
    await waitFor(() => expect(useWindowPanelStore.getState().panelRoomId).toBe(ROOM), {
      timeout: 20000,
    });
    const panel = await screen.findByTestId('right-panel', {}, { timeout: 10000 });
    expect(within(panel).getByRole('heading', { name: '客戶資料' })).toBeInTheDocument();
    expect(useWindowPanelStore.getState().panelRoomId).toBe(ROOM);
    await act(() => whenWindowsSettled());
  });

  it('opens the room alone from the card', async () => {
    mount();
    fireEvent.click(within(await cardOf(CUSTOMER)).getByTestId('customer-name'));
    await waitFor(
      () =>
        expect(
          document.querySelector(`[data-testid="chat-window"][data-room-id="${ROOM}"]`),
        ).not.toBeNull(),
      { timeout: 10000 },
    );
    await act(() => whenWindowsSettled());
    expect(screen.queryByTestId('right-panel')).toBeNull();
  });
});
