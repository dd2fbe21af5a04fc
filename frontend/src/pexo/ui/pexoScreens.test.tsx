import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTenantStore } from '@/tenant/tenantStore';
import type { TenantContext } from '@/tenant/tenantTypes';
import { renderWithProviders } from '@/test/render';
import { pexoItemsFromServer, type PexoItem } from '../pexoItem';
import { pexoSource, usePexoStore } from '../pexoStore';
import PexoAppListScreen from './PexoAppListScreen';
import PexoTabsScreen from './PexoTabsScreen';

const SERVER = [
  {
    id: 'b',
    displayName: 'Beta',
    supportDevice: 'Desktop',
    displayType: 'AppList',
    endPointUrl: 'https://b.test/',
  },
  {
    id: 'a',
    displayName: 'Alpha',
    supportDevice: 'Desktop',
    displayType: 'AppList',
    description: 'First app',
  },
  {
    id: 'f',
    displayName: 'Frame',
    supportDevice: 'Desktop',
    displayType: 'Frame',
    endPointUrl: 'https://f.test/',
  },
];
let answer: () => Promise<PexoItem[]>;
const originalList = pexoSource.list;

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

beforeEach(() => {
  answer = () => Promise.resolve(pexoItemsFromServer(SERVER));
  pexoSource.list = () => answer();
  usePexoStore.getState().reset();
  useTenantStore.setState({
    context: {
      accountId: 'acc',
      tenants: [],
      currentTenantId: 't1',
      currentTenantInfo: null,
      currentEmployee: null,
    } as TenantContext,
  });
});
afterEach(() => {
  pexoSource.list = originalList;
});

describe('app list screen', () => {
  it('lists app-list items by name, searches, opens a frame pane and goes back', async () => {
    renderWithProviders(<PexoAppListScreen />);
    const rows = await screen.findAllByRole('button', { name: /Alpha|Beta/ });
    expect(rows.map((row) => row.textContent)).toEqual(['AAlphaFirst app', 'BBetab.test']);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'zzz' } });
    expect(screen.getByText('找不到符合搜尋條件的應用')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '清除搜尋' }));
    fireEvent.click(screen.getByRole('button', { name: /Beta/ }));
    const frame = document.querySelector('iframe');
    expect(frame?.getAttribute('src')).toBe('https://b.test/?locale=zh-TW');
    expect(frame?.getAttribute('sandbox')).toContain('allow-scripts');
    // A mini-app of another origin gets neither the microphone nor the camera, nor downloads.
    expect(
      frame
        ?.getAttribute('allow')
        ?.split(';')
        .map((entry) => entry.trim()),
    ).toEqual(['clipboard-read', 'clipboard-write', 'autoplay']);
    expect(frame?.getAttribute('sandbox')?.split(' ')).not.toContain('allow-downloads');
    fireEvent.click(screen.getByRole('button', { name: '返回 PEXO 清單' }));
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('takes an owner to the integration apps, and shows a secretary no such button', async () => {
    const context = useTenantStore.getState().context!;
    const tenants = [{ id: 't1', accountId: 'acc' }] as TenantContext['tenants'];
    useTenantStore.setState({ context: { ...context, tenants } });
    renderWithProviders(
      <>
        <PexoAppListScreen />
        <Where />
      </>,
      { route: '/pexo/apps' },
    );
    fireEvent.click(await screen.findByRole('button', { name: '集成應用' }));
    expect(screen.getByTestId('where').textContent).toBe('/integration-apps');
    cleanup();

    useTenantStore.setState({ context: { ...context, tenants, accountId: 'someone-else' } });
    renderWithProviders(<PexoAppListScreen />);
    await screen.findAllByRole('button', { name: /Alpha|Beta/ });
    expect(screen.queryByRole('button', { name: '集成應用' })).toBeNull();
  });

  it('shows the failure and reloads with force on retry', async () => {
    answer = () => Promise.reject(new Error('服務不可用'));
    renderWithProviders(<PexoAppListScreen />);
    expect(await screen.findByText('服務不可用')).toBeTruthy();
    answer = () => Promise.resolve([]);
    fireEvent.click(screen.getByRole('button', { name: '重新載入' }));
    expect(await screen.findByText('目前團隊尚未配置應用')).toBeTruthy();
  });
});

describe('tab screen', () => {
  it('turns a pexoId query into its tab with replace', async () => {
    renderWithProviders(
      <>
        <PexoTabsScreen />
        <Where />
      </>,
      { route: '/pexo?pexoId=f' },
    );
    await waitFor(() =>
      expect(screen.getByTestId('where').textContent).toBe('/pexo?tab=pexo-tab-f'),
    );
    expect(screen.getByRole('tab', { name: 'Frame' }).getAttribute('aria-selected')).toBe('true');
    act(() => usePexoStore.getState().closeTab('pexo-tab-f'));
    expect(screen.getByText('暫無可用 PEXO')).toBeTruthy();
  });

  it('shows only tabs of the current tenant', async () => {
    await usePexoStore.getState().loadItems();
    usePexoStore.getState().openTabByPexoId('f', 'other');
    renderWithProviders(<PexoTabsScreen />, { route: '/pexo' });
    expect(await screen.findByText('暫無可用 PEXO')).toBeTruthy();
  });
});
