import { act, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerCallShareWindow, type Unregister } from '@/host/screens';
import { installFakeShell } from '@/test/fakeShell';
import { routeWindow } from './windowEntry';
import { getCurrentWindowLabel, setCurrentWindowLabel } from './windowLabel';

let unregister: Unregister | null = null;

afterEach(() => {
  unregister?.();
  unregister = null;
  setCurrentWindowLabel('main');
  document.body.replaceChildren();
});

describe('routeWindow', () => {
  it('starts the application in a plain browser as "main" without calling any command', async () => {
    const startApp = vi.fn().mockResolvedValue(undefined);
    expect(await routeWindow(document.createElement('div'), startApp)).toBe('app');
    expect(startApp).toHaveBeenCalledTimes(1);
    expect(getCurrentWindowLabel()).toBe('main');
  });

  it.each(['main', 'widget'])('starts the application in the window %s', async (label) => {
    await installFakeShell({ label });
    const startApp = vi.fn().mockResolvedValue(undefined);
    expect(await routeWindow(document.createElement('div'), startApp)).toBe('app');
    expect(getCurrentWindowLabel()).toBe(label);
  });

  it('renders the call-share page on demand and does not start the application', async () => {
    await installFakeShell({ label: 'call-share-controls' });
    unregister = registerCallShareWindow('call-share-controls', async () => ({
      default: () => <p>controls</p>,
    }));
    const element = document.createElement('div');
    document.body.appendChild(element);
    const startApp = vi.fn();
    await act(() => routeWindow(element, startApp));
    expect(await screen.findByText('controls')).toBeInTheDocument();
    expect(startApp).not.toHaveBeenCalled();
  });
});
