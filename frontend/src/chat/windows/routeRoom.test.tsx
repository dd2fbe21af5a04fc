// The room the messages route names: opened and reported open, again when a new navigation names
// it, but not when the entry is only replaced keeping the room (other parameters changing).
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useLocation, useNavigate } from 'react-router-dom';
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { renderWithProviders } from '@/test/render';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { useWindowStore, closeWindow } from '../stores/windowStore';
import { signedInSecretary } from '../testSupport';
import { MessagesScreen } from '../ui/MessagesScreen';
import { onRoomOpened } from './roomOpenedReport';
import { whenWindowsSettled } from './windowActions';

const devPlatform = withDevPlatform();
const ROOM = 'room-svc-active-07';

function Navigator() {
  const navigate = useNavigate();
  const { search } = useLocation();
  return (
    <>
      <output data-testid="route-search">{search}</output>
      <button type="button" onClick={() => navigate(`/messages?chatRoomId=${ROOM}`)}>
        push
      </button>
      <button
        type="button"
        onClick={() => navigate(`/messages?chatRoomId=${ROOM}&tenantPanel=1`, { replace: true })}
      >
        replace
      </button>
    </>
  );
}

const isOpen = () => useWindowStore.getState().openWindows.includes(ROOM);

describe('the route room', { timeout: 40000 }, () => {
  beforeEach(async () => {
    await signedInSecretary(devPlatform());
    resetChatStores();
    resetChatInstallForTests();
    installChat();
  }, 30000);

  it('opens and reports the named room, again on a new navigation, not on a replaced entry', async () => {
    const reports: string[] = [];
    const stop = onRoomOpened((roomId) => reports.push(roomId));
    try {
      renderWithProviders(
        <>
          <MessagesScreen />
          <Navigator />
        </>,
        { route: `/messages?chatRoomId=${ROOM}` },
      );
      await waitFor(() => expect(reports).toEqual([ROOM]));
      expect(isOpen()).toBe(true);
      await act(() => whenWindowsSettled());

      act(() => closeWindow(ROOM));
      expect(isOpen()).toBe(false);
      fireEvent.click(screen.getByRole('button', { name: 'replace' }));
      // the replaced entry is in place, and whatever it started has run its course
      expect(screen.getByTestId('route-search')).toHaveTextContent('tenantPanel=1');
      await act(() => whenWindowsSettled());
      expect(isOpen()).toBe(false);
      expect(reports).toEqual([ROOM]);

      fireEvent.click(screen.getByRole('button', { name: 'push' }));
      await waitFor(() => expect(reports).toEqual([ROOM, ROOM]));
      expect(isOpen()).toBe(true);
      await act(() => whenWindowsSettled());
    } finally {
      stop();
    }
  });
});
