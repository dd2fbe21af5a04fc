import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  initializeDataClient,
  registerDataClientNamespace,
  resetDataClientForTests,
  type DataClientNamespaces,
} from '@/api/dataClient';
import { pexoItemsFromServer } from '@/pexo/pexoItem';
import { pexoSource, usePexoStore } from '@/pexo/pexoStore';
import { renderWithProviders } from '@/test/render';
import { DeepLinkHandler } from './DeepLinkHandler';
import { handleDeepLinkUrls, pendingDeepLink, resetDeepLinksForTests } from './deepLinkListener';

const joins: string[] = [];
const roomLookups: string[] = [];
let joinAnswer: () => Promise<unknown>;

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

beforeEach(async () => {
  resetDeepLinksForTests();
  resetDataClientForTests();
  joins.length = 0;
  roomLookups.length = 0;
  // Only the reads the handler makes.
  const chat = {
    getRoomById: (id: string) => {
      roomLookups.push(id);
      return Promise.resolve(id === 'room-1' ? { id } : null);
    },
  };
  const tenant = {
    verifyInvitationCode: (code: string) => {
      joins.push(code);
      return joinAnswer();
    },
  };
  registerDataClientNamespace('chat', () => chat as unknown as DataClientNamespaces['chat']);
  registerDataClientNamespace('tenant', () => tenant as unknown as DataClientNamespaces['tenant']);
  await initializeDataClient({ dataMode: 'sqlite' });
});
afterEach(() => resetDataClientForTests());

describe('deep link handling', () => {
  it('opens the room of a link that arrived before the shell subscribed', async () => {
    handleDeepLinkUrls(['lumo://open/chat?room_id=room-1']);
    renderWithProviders(
      <>
        <DeepLinkHandler />
        <Where />
      </>,
      { route: '/messages' },
    );
    await waitFor(() =>
      expect(screen.getByTestId('where').textContent).toBe('/messages?chatRoomId=room-1'),
    );
    expect(pendingDeepLink()).toBeNull();
  });

  it('keeps a missing room unopened', async () => {
    renderWithProviders(
      <>
        <DeepLinkHandler />
        <Where />
      </>,
      { route: '/todos' },
    );
    act(() => handleDeepLinkUrls(['lumo://open/chat?room_id=nope']));
    // the room was looked up and found missing, and what followed has rendered
    await waitFor(() => expect(roomLookups).toEqual(['nope']));
    await act(async () => undefined);
    expect(screen.getByTestId('where').textContent).toBe('/todos');
  });

  // A mini-app receives the session token: a link opens one only after the user agrees.
  it.each([
    ['開啟', '/pexo?pexoId=crm-card'],
    ['取消', '/todos'],
  ])('asks before it opens a listed mini-app, naming it (%s)', async (button, where) => {
    const originalList = pexoSource.list;
    pexoSource.list = () =>
      Promise.resolve(
        pexoItemsFromServer([
          {
            id: 'crm-card',
            displayName: '客戶名片',
            supportDevice: 'Desktop',
            displayType: 'AppList',
            endPointUrl: 'https://crm.test/card',
          },
        ]),
      );
    try {
      usePexoStore.getState().reset();
      renderWithProviders(
        <>
          <DeepLinkHandler />
          <Where />
        </>,
        { route: '/todos' },
      );
      act(() => handleDeepLinkUrls(['lumo-desktop://open/pexo?pexo_id=crm-card']));
      expect(
        await screen.findByText(
          '連結要求開啟應用「客戶名片」，該應用會取得你的登入憑證。是否開啟？',
        ),
      ).toBeTruthy();
      expect(screen.getByTestId('where').textContent).toBe('/todos');
      fireEvent.click(screen.getByRole('button', { name: button }));
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
      expect(screen.getByTestId('where').textContent).toBe(where);
      expect(pendingDeepLink()).toBeNull();
    } finally {
      pexoSource.list = originalList;
    }
  });

  it('joins only after the confirm of the invitation dialog', async () => {
    joinAnswer = () => Promise.reject({ msg: '邀請連結已失效' });
    renderWithProviders(<DeepLinkHandler />);
    act(() => handleDeepLinkUrls(['lumo-desktop://open/invite?code=INV-1&name=示範團隊']));
    // the team name a link carries is anyone's to write: it is not shown
    expect(await screen.findByText('檢測到團隊邀請碼：INV-1，是否加入該團隊？')).toBeTruthy();
    expect(screen.queryByText(/示範團隊/)).toBeNull();
    expect(joins).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '確定加入' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(joins).toEqual(['INV-1']);
    expect(pendingDeepLink()).toBeNull();
  });
});
