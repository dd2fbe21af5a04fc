import { act, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import { getI18n } from '@/i18n';
import type {
  ConnectionState,
  ConnectionStateListener,
  SocketClient,
} from '@/realtime/socketClient';
import { useSocketClientForTests as installSocketClient } from '@/realtime/socketSession';
import { AppShell } from './AppShell';

/** A channel whose state the test sets; the shell only reads and follows it. */
function channel(initial: ConnectionState) {
  let state = initial;
  const listeners = new Set<ConnectionStateListener>();
  const client = {
    on: () => undefined,
    off: () => undefined,
    getConnectionState: () => state,
    subscribeConnectionState: (listener: ConnectionStateListener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  } as unknown as SocketClient;
  installSocketClient(client);
  return (current: ConnectionState, reason?: string) =>
    act(() => {
      const previous = state;
      state = current;
      for (const listener of listeners) listener({ current, previous, reason });
    });
}

function renderShell() {
  return render(
    <I18nextProvider i18n={getI18n()}>
      <AppShell>
        <p>view</p>
      </AppShell>
    </I18nextProvider>,
  );
}

describe('AppShell', () => {
  it('shows the offline banner while the browser is offline', () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    renderShell();
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    online.mockReturnValue(false);
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(screen.getByRole('status')).toHaveTextContent('網路已中斷');
    online.mockReturnValue(true);
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
  });

  it('shows no offline banner while the channel reaches the platform', () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    const set = channel('connected');
    renderShell();
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    set('disconnected', 'transport close');
    expect(screen.getByRole('status')).toHaveTextContent('網路已中斷');
  });

  it('says when the channel is lost, reconnecting and back', () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    const set = channel('connected');
    renderShell();
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    set('disconnected', 'io server disconnect');
    expect(screen.getByRole('status')).toHaveTextContent('即時連線已中斷');
    set('reconnecting');
    expect(screen.getByRole('status')).toHaveTextContent('正在重新連線');
    set('connected');
    expect(screen.getByRole('status')).toHaveTextContent('已恢復與伺服器的連線');
  });
});
