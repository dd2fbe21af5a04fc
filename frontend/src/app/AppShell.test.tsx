import { act, render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { getI18n } from '@/i18n';
import { installFakeShell } from '@/test/fakeShell';
import { AppShell } from './AppShell';
import { setChatWindowScreenshotRoute } from './screenshotShortcut';

function renderShell() {
  return render(
    <I18nextProvider i18n={getI18n()}>
      <AppShell>
        <p>view</p>
      </AppShell>
    </I18nextProvider>,
  );
}

afterEach(() => setChatWindowScreenshotRoute(null));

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

  it.each([
    ['runs the global capture', false, 1],
    ['hands the shortcut to the chat window that takes it', true, 0],
  ])('on the screenshot shortcut %s', async (_name, chatTakesIt, starts) => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const shell = await installFakeShell({
      commands: {
        start_screenshot_session: () => ({ sessionId: 's', displays: [] }),
        cancel_screenshot_session: () => null,
      },
    });
    let routed = 0;
    setChatWindowScreenshotRoute(() => {
      routed += 1;
      return chatTakesIt;
    });
    renderShell();
    await waitFor(() => expect(shell.listenerCount('capture-screenshot-shortcut')).toBe(1));
    shell.emit('capture-screenshot-shortcut', null);
    await waitFor(() => expect(routed).toBe(1));
    await waitFor(() =>
      expect(shell.commandCalls('start_screenshot_session')).toHaveLength(starts),
    );
  });
});
