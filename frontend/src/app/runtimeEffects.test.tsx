import { render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '@/test/fakeShell';
import { bindAuthStatus } from '@/host/authStatus';
import { setChatWindowScreenshotRoute } from '@/host/screenshotRoute';
import { App } from './App';

afterEach(() => {
  setChatWindowScreenshotRoute(null);
  bindAuthStatus(null);
  window.location.hash = '';
});

const signedIn = { isAuthenticated: () => true, subscribe: () => () => undefined };

async function renderAppAt(hash: string) {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const shell = await installFakeShell({
    commands: {
      set_widget_session_enabled: () => null,
      start_screenshot_session: () => ({ sessionId: 's', displays: [] }),
      cancel_screenshot_session: () => null,
    },
  });
  window.location.hash = hash;
  render(<App />);
  return shell;
}

describe('screenshot shortcut at the application root', () => {
  // "/tasks" has no screen of its own yet: nothing but the root is mounted there.
  it.each([
    ['runs the global capture', false, 1],
    ['hands the shortcut to the chat window that takes it', true, 0],
  ])('on a view without a screen %s', async (_name, chatTakesIt, starts) => {
    bindAuthStatus(signedIn);
    let routed = 0;
    setChatWindowScreenshotRoute(() => {
      routed += 1;
      return chatTakesIt;
    });
    const shell = await renderAppAt('#/tasks');
    await waitFor(() => expect(shell.listenerCount('capture-screenshot-shortcut')).toBe(1));
    shell.emit('capture-screenshot-shortcut', null);
    await waitFor(() => expect(routed).toBe(1));
    // A capture that follows the route starts within the same turn of the event loop.
    await new Promise((resolve) => setTimeout(resolve, 0));
    await waitFor(() =>
      expect(shell.commandCalls('start_screenshot_session')).toHaveLength(starts),
    );
  });

  it('does not listen while nobody is signed in', async () => {
    const shell = await renderAppAt('#/login');
    await waitFor(() => expect(shell.commandCalls('set_widget_session_enabled')).toHaveLength(1));
    expect(shell.listenerCount('capture-screenshot-shortcut')).toBe(0);
  });
});
