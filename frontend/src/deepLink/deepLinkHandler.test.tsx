import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  initializeDataClient,
  registerDataClientNamespace,
  resetDataClientForTests,
} from '@/api/dataClient';
import { renderWithProviders } from '@/test/render';
import { DeepLinkHandler } from './DeepLinkHandler';
import { handleDeepLinkUrls, pendingDeepLink, resetDeepLinksForTests } from './deepLinkListener';

const joins: string[] = [];
let joinAnswer: () => Promise<unknown>;

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

beforeEach(async () => {
  resetDeepLinksForTests();
  resetDataClientForTests();
  joins.length = 0;
  registerDataClientNamespace('chat', () => ({
    getRoomById: (id: string) => Promise.resolve(id === 'room-1' ? { id } : null),
  }));
  registerDataClientNamespace('tenant', () => ({
    verifyInvitationCode: (code: string) => {
      joins.push(code);
      return joinAnswer();
    },
  }));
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
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByTestId('where').textContent).toBe('/todos');
  });

  it('joins only after the confirm of the invitation dialog', async () => {
    joinAnswer = () => Promise.reject({ msg: '邀請連結已失效' });
    renderWithProviders(<DeepLinkHandler />);
    act(() => handleDeepLinkUrls(['lumo-desktop://open/invite?code=INV-1&name=示範團隊']));
    expect(
      await screen.findByText('檢測到團隊邀請碼：INV-1（示範團隊），是否加入該團隊？'),
    ).toBeTruthy();
    expect(joins).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '確定加入' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(joins).toEqual(['INV-1']);
    expect(pendingDeepLink()).toBeNull();
  });
});
