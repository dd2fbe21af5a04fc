// The customer view on the dev platform's demo data: the remembered tab, the refresh interval
// across remounts, the dashboard's percentages, the toggle of a customer no category holds, the
// chat-room lookup, hostile names, anonymous contacts and the label limit of the tag editor.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { useWindowStore } from '@/chat/stores/windowStore';
import type { ChatRoom } from '@/chat/chatTypes';
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { getDbClient } from '@/db/dbLayer';
import { getI18n } from '@/i18n';
import { platformPage } from '@/realtime/testSupport';
import { registerCustomerSearch, useSearchStore } from '@/search/searchSources';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { refreshCrm } from '@/sync/crmJobs';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { candidateRoomIds } from '../chatSeam';
import { notifyClientChanges } from '../clientChanges';
import { createCrmRepository, type CrmRepository } from '../crmNamespace';
import type { CrmCustomerDetail } from '../crmTypes';
import { CustomerView, percentOf } from './CustomersScreen';
import { ACTIVE_CATEGORY_KEY, LAST_REFRESH_KEY, resetCustomerViewCache } from './customerViewCache';
import { customerViewClock } from './useCustomerDirectory';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let crm: CrmRepository;
const NOW = Date.UTC(2026, 11, 15, 12, 0, 0);

function Location() {
  const location = useLocation();
  return <p data-testid="location">{location.pathname + location.search}</p>;
}

function mount(route = '/customers') {
  return render(
    <I18nextProvider i18n={getI18n()}>
      <MemoryRouter initialEntries={[route]}>
        <Toaster />
        <Routes>
          <Route path="/customers" element={<CustomerView crm={crm} />} />
          <Route path="/messages" element={<Location />} />
        </Routes>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const card = async (id: string) => {
  await waitFor(() => expect(document.querySelector(`[data-customer-id="${id}"]`)).not.toBeNull());
  return document.querySelector<HTMLElement>(`[data-customer-id="${id}"]`)!;
};

beforeEach(async () => {
  platform = devPlatform();
  await control(platform, 'crm/reseed', 'POST');
  await platformPage(platform);
  await signInWithOtp();
  await getI18n().changeLanguage('zh-TW');
  crm = createCrmRepository({ dataMode: 'real' });
  await refreshCrm();
  resetCustomerViewCache();
  customerViewClock.now = () => NOW;
  // a refresh just ran, unless a test says otherwise
  localStorage.setItem(LAST_REFRESH_KEY, String(NOW));
  localStorage.removeItem(ACTIVE_CATEGORY_KEY);
  await control(platform, 'requests', 'DELETE');
}, 30000);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('customer view', () => {
  it('restores the last tab on the next mount', async () => {
    mount();
    fireEvent.click(await screen.findByRole('tab', { name: 'VIP' }));
    expect(localStorage.getItem(ACTIVE_CATEGORY_KEY)).toBe('vip');
    cleanup();
    mount();
    expect(screen.getByRole('tab', { name: 'VIP' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tab', { name: '收藏' })).toHaveAttribute('aria-selected', 'false');
  });

  it('refreshes at most once per 30 s across remounts', async () => {
    localStorage.removeItem(LAST_REFRESH_KEY);
    const refreshes = async () =>
      (await requestsOf(platform, 'ServiceNumberContact24HList')).length;
    for (const [offset, expected] of [
      [0, 1],
      [10000, 1],
      [31000, 2],
    ] as const) {
      customerViewClock.now = () => NOW + offset;
      mount();
      // the refresh's first request can take more than a second on a loaded machine
      await waitFor(async () => expect(await refreshes()).toBe(expected));
      cleanup();
    }
    expect(localStorage.getItem(LAST_REFRESH_KEY)).toBe(String(NOW + 31000));
  });

  it.each([
    [3, 0, 0],
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
  ])('shows %i of %i as %i %%', (count, total, percent) => {
    expect(percentOf(count, total)).toBe(percent);
  });

  it('shows the counts and percentages of the total', async () => {
    mount();
    const favorite = await screen.findByTestId('stat-favorite');
    await waitFor(() => expect(favorite).toHaveTextContent('8'));
    // 8 of 120
    expect(within(favorite).getByTestId('stat-percent')).toHaveTextContent('7%');
    expect(screen.getByTestId('stat-total')).toHaveTextContent('120');
  });

  it('toasts a failure when toggling a customer that no category holds', async () => {
    mount('/customers?customerId=cust-099');
    fireEvent.click(await screen.findByRole('button', { name: '加入收藏' }));
    expect(await screen.findByText('加入收藏失敗')).toBeInTheDocument();
    expect(await requestsOf(platform, 'AddFavorite')).toEqual([]);
  });

  it('shows a hostile name as text', async () => {
    mount();
    const hostile = await card('cust-hostile');
    expect(hostile).toHaveTextContent('<img src=x onerror=alert(1)>');
    expect(document.querySelectorAll('img')).toHaveLength(0);
  });

  it('sends nothing from an anonymous customer’s profile', async () => {
    mount('/customers?customerId=cust-anonymous');
    await waitFor(() => expect(screen.queryByRole('tab', { name: '任務' })).toBeNull());
    await waitFor(async () =>
      expect(await requestsOf(platform, 'TenantContactDetail')).toHaveLength(1),
    );
    await waitFor(() => expect(screen.queryByTestId('customer-tags')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: '加入收藏' }));
    fireEvent.click(screen.getByRole('button', { name: '設為 VIP' }));
    fireEvent.click(screen.getByRole('button', { name: '＋ 設置備註名' }));
    // another customer's card is marked the same way: once that mark is written and told, a write
    // the profile's buttons had started before it is in the platform's log too
    const other = await card('cust-050');
    fireEvent.click(within(other).getByRole('button', { name: '更多操作' }));
    fireEvent.click(within(other).getByRole('menuitem', { name: '取消收藏' }));
    expect(await screen.findByText('已取消收藏')).toBeInTheDocument();
    const writes = new Set([
      'AddFavorite',
      'RemoveFavorite',
      'VipBindLabelObject',
      'UpdateTenantContact',
    ]);
    const sent = (
      await control<Array<{ operationName?: string; variables?: unknown }>>(platform, 'requests')
    ).filter((entry) => entry.operationName && writes.has(entry.operationName));
    expect(sent.map((entry) => entry.operationName)).toEqual(['RemoveFavorite']);
    expect(JSON.stringify(sent[0]!.variables)).not.toContain('cust-anonymous');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps an open remark dialog and its text through background refreshes', async () => {
    localStorage.removeItem(LAST_REFRESH_KEY);
    mount();
    const target = await card('cust-050');
    fireEvent.click(within(target).getByRole('button', { name: '更多操作' }));
    fireEvent.click(within(target).getByRole('menuitem', { name: '查看資料' }));
    fireEvent.click(await screen.findByRole('button', { name: '＋ 設置備註名' }));
    const input = within(await screen.findByRole('dialog')).getByPlaceholderText('輸入備註名');
    fireEvent.change(input, { target: { value: '老朋友' } });
    await act(async () => {
      notifyClientChanges();
      sendDataSyncComplete();
      await refreshCrm();
      // one change more, seen once the profile has read its rows after all the others
      await (
        await getDbClient()
      ).execute("UPDATE customers SET notes = '背景更新' WHERE id = 'cust-050'", []);
      notifyClientChanges();
    });
    await waitFor(() => expect(screen.getByDisplayValue('背景更新')).toBeInTheDocument());
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByPlaceholderText('輸入備註名')).toHaveValue('老朋友');
  });

  it('stops at the 50-label limit before creating any label', async () => {
    const db = await getDbClient();
    for (let i = 0; i < 45; i += 1) {
      await db.execute(
        'INSERT INTO labels (id, name, tenant_id, service_number_id, status) VALUES (?, ?, ?, ?, ?)',
        [`local-${i}`, `本地 ${i}`, 'tenant-demo', 'sn-demo-boss', 'Enable'],
      );
    }
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    mount('/customers?customerId=cust-090');
    fireEvent.click(await screen.findByRole('button', { name: '編輯標籤' }));
    const input = screen.getByPlaceholderText('輸入標籤名稱');
    for (const name of ['新一', '新二']) {
      fireEvent.change(input, { target: { value: name } });
      fireEvent.keyDown(input, { key: 'Enter' });
    }
    fireEvent.click(within(screen.getByTestId('tag-editor')).getByRole('button', { name: '儲存' }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('標籤數量已達上限（50 個）'));
    expect(await requestsOf(platform, 'CreateLabel')).toEqual([]);
  });
});

describe('finding the customer’s chat room', () => {
  const room = (id: string, customerId: string): ChatRoom => ({
    id,
    name: id,
    roomType: 'SERVICES',
    status: 'serving',
    customerId,
  });

  it('takes the candidates in order, skipping blanks and repeats', () => {
    const detail = {
      serviceRoomId: 'r-service',
      roomId: 'r-client',
      scopes: [{ roomId: ' ' }, { roomId: 'r-scope' }, { roomId: 'r-service' }],
    } as unknown as CrmCustomerDetail;
    expect(candidateRoomIds('r-client', detail)).toEqual(['r-client', 'r-service', 'r-scope']);
    expect(candidateRoomIds(null, null)).toEqual([]);
  });

  it('opens the detail’s service room when the client has none', async () => {
    useRoomListStore.setState({
      roomSnapshotsById: { 'room-svc-active-11': room('room-svc-active-11', 'cust-room-detail') },
    });
    mount();
    fireEvent.click(await screen.findByRole('tab', { name: '最近' }));
    fireEvent.click(await card('cust-room-detail'));
    expect(await screen.findByTestId('location')).toHaveTextContent(
      '/messages?chatRoomId=room-svc-active-11',
    );
    expect(useWindowStore.getState().activeRoomId).toBe('room-svc-active-11');
    expect(useWindowStore.getState().openWindows).toContain('room-svc-active-11');
  });

  it('toasts when no candidate room belongs to the customer', async () => {
    mount();
    fireEvent.click(await screen.findByRole('tab', { name: '最近' }));
    fireEvent.click(await card('cust-no-room'));
    expect(await screen.findByText('找不到聊天室')).toBeInTheDocument();
  });
});

describe("the customer view's global search", () => {
  afterEach(() => {
    useSearchPanel.getState().close();
    useSearchStore.getState().reset();
  });

  it("opens from the list; a customer row's avatar opens the room with the profile", async () => {
    registerCustomerSearch(async (text) =>
      (await crm.searchClients(text)).map((client) => ({
        id: client.id,
        name: client.name,
        chatRoomId: client.chatRoomId ?? undefined,
      })),
    );
    mount();
    fireEvent.click(await screen.findByRole('button', { name: '全域搜尋' }));
    const box = await screen.findByRole('textbox', { name: '搜尋客戶、訊息、任務、備忘與檔案' });
    fireEvent.change(box, { target: { value: '服務客戶 04' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    const row = await screen.findByTestId('search-result-customer', {}, { timeout: 10000 });
    fireEvent.click(within(row).getByRole('button', { name: '開啟客戶資料' }));
    await waitFor(() =>
      expect(screen.getByTestId('location')).toHaveTextContent(
        '/messages?chatRoomId=room-svc-active-04&expandPanel=1',
      ),
    );
  });
});
