import { act, screen, waitFor } from '@testing-library/react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StoredSession } from '@/auth/authStartup';
import { bootstrapApp, type BootstrapSteps } from './bootstrap';

let root: Root | null = null;
let container: HTMLElement | null = null;

afterEach(() => {
  act(() => root?.unmount());
  container?.remove();
  root = null;
});

function mountRoot(): Root {
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  return root;
}

function stubSteps(overrides: Partial<BootstrapSteps> = {}) {
  const order: string[] = [];
  const step = (name: string) => async () => {
    order.push(name);
  };
  const steps: BootstrapSteps = {
    initAppRuntime: () => {
      order.push('initAppRuntime');
    },
    initAuth: step('initAuth'),
    validateAuthSession: async () => {
      order.push('validateAuthSession');
      return 'valid';
    },
    hydrateAuthContext: step('hydrateAuthContext'),
    initDataLayer: step('initDataLayer'),
    loadStoredSession: async () => {
      order.push('loadStoredSession');
      return null;
    },
    prepareSessionDataLayer: async (session) => {
      order.push(`prepareSessionDataLayer:${session.accountId}`);
    },
    initSocket: step('initSocket'),
    syncCrmData: step('syncCrmData'),
    checkVersionOnStartup: step('checkVersionOnStartup'),
    drawsLoginFirst: () => false,
    router: () => {
      order.push('router');
      return <p>application</p>;
    },
    ...overrides,
  };
  return { steps, order };
}

const SESSION: StoredSession = { accountId: 'acc-1', token: 't' };

describe('bootstrapApp', () => {
  it('renders the application without a stored session and starts the CRM catch-up', async () => {
    const { steps, order } = stubSteps();
    const outcome = await act(() => bootstrapApp(mountRoot(), steps));
    expect(outcome).toBe('rendered');
    expect(screen.getByText('application')).toBeInTheDocument();
    expect(order).toEqual([
      'initAppRuntime',
      'initAuth',
      'validateAuthSession',
      'hydrateAuthContext',
      'initDataLayer',
      'loadStoredSession',
      'router',
      'initSocket',
      'syncCrmData',
    ]);
  });

  it('prepares the stored session and skips the CRM catch-up', async () => {
    const { steps, order } = stubSteps({
      loadStoredSession: async () => {
        order.push('loadStoredSession');
        return SESSION;
      },
    });
    expect(await act(() => bootstrapApp(mountRoot(), steps))).toBe('session-prepared');
    expect(order).toContain('prepareSessionDataLayer:acc-1');
    expect(order).not.toContain('syncCrmData');
    expect(order.at(-1)).toBe('initSocket');
  });

  it('renders the router right after the data layer when the token is refused', async () => {
    const { steps, order } = stubSteps({
      validateAuthSession: async () => {
        order.push('validateAuthSession');
        return 'invalid';
      },
    });
    expect(await act(() => bootstrapApp(mountRoot(), steps))).toBe('signed-out');
    expect(screen.getByText('application')).toBeInTheDocument();
    expect(order).toEqual([
      'initAppRuntime',
      'initAuth',
      'validateAuthSession',
      'initDataLayer',
      'router',
    ]);
  });

  describe('with the login drawn first', () => {
    const drawnFirst = (order: string[]) => () => {
      order.push('drawsLoginFirst');
      return true;
    };

    it('draws the router once the auth store is restored, then checks the session and opens the local data', async () => {
      const { steps, order } = stubSteps();
      steps.drawsLoginFirst = drawnFirst(order);
      expect(await act(() => bootstrapApp(mountRoot(), steps))).toBe('rendered');
      expect(screen.getByText('application')).toBeInTheDocument();
      expect(order).toEqual([
        'initAppRuntime',
        'initAuth',
        'drawsLoginFirst',
        'router',
        'validateAuthSession',
        'hydrateAuthContext',
        'initDataLayer',
        'loadStoredSession',
        'initSocket',
        'syncCrmData',
      ]);
    });

    it('prepares a stored session behind the drawn login without drawing again', async () => {
      const { steps, order } = stubSteps({
        loadStoredSession: async () => {
          order.push('loadStoredSession');
          return SESSION;
        },
      });
      steps.drawsLoginFirst = drawnFirst(order);
      expect(await act(() => bootstrapApp(mountRoot(), steps))).toBe('session-prepared');
      expect(order).toEqual([
        'initAppRuntime',
        'initAuth',
        'drawsLoginFirst',
        'router',
        'validateAuthSession',
        'hydrateAuthContext',
        'initDataLayer',
        'loadStoredSession',
        'prepareSessionDataLayer:acc-1',
        'initSocket',
      ]);
    });

    it('opens the local data after a refused token without drawing again', async () => {
      const { steps, order } = stubSteps({
        validateAuthSession: async () => {
          order.push('validateAuthSession');
          return 'invalid';
        },
      });
      steps.drawsLoginFirst = drawnFirst(order);
      expect(await act(() => bootstrapApp(mountRoot(), steps))).toBe('signed-out');
      expect(screen.getByText('application')).toBeInTheDocument();
      expect(order).toEqual([
        'initAppRuntime',
        'initAuth',
        'drawsLoginFirst',
        'router',
        'validateAuthSession',
        'initDataLayer',
      ]);
    });

    it('replaces the drawn login with the error screen when the local data cannot open', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const { steps, order } = stubSteps({
        initDataLayer: async () => {
          throw new Error('initDataLayer broke');
        },
      });
      steps.drawsLoginFirst = drawnFirst(order);
      expect(await act(() => bootstrapApp(mountRoot(), steps))).toBe('failed');
      expect(order).toContain('router');
      expect(screen.getByRole('heading', { name: '應用初始化失敗' })).toBeInTheDocument();
      expect(screen.queryByText('application')).not.toBeInTheDocument();
      expect(order).not.toContain('initSocket');
    });
  });

  it('keeps the loading screen until the stored session is known when the login is not drawn first', async () => {
    let finish!: (session: StoredSession | null) => void;
    const { steps, order } = stubSteps({
      loadStoredSession: () => new Promise((resolve) => (finish = resolve)),
    });
    const running = bootstrapApp(mountRoot(), steps);
    await waitFor(() => expect(screen.getByText('正在初始化數據層...')).toBeInTheDocument());
    expect(order).toEqual([
      'initAppRuntime',
      'initAuth',
      'validateAuthSession',
      'hydrateAuthContext',
      'initDataLayer',
    ]);
    await act(async () => {
      finish(SESSION);
      await running;
    });
    expect(order.indexOf('router')).toBe(order.indexOf('prepareSessionDataLayer:acc-1') + 1);
    expect(screen.getByText('application')).toBeInTheDocument();
  });

  it.each([
    'initAuth',
    'validateAuthSession',
    'hydrateAuthContext',
    'initDataLayer',
    'loadStoredSession',
  ] as const)('shows the error screen when %s fails', async (failing) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const error = new Error(`${failing} broke`);
    error.stack = `Error: ${failing} broke\n    at step`;
    const { steps, order } = stubSteps({
      [failing]: async () => {
        throw error;
      },
    });
    expect(await act(() => bootstrapApp(mountRoot(), steps))).toBe('failed');
    expect(screen.getByRole('heading', { name: '應用初始化失敗' })).toBeInTheDocument();
    expect(screen.getByText(/at step/)).toBeInTheDocument();
    expect(screen.queryByText('application')).not.toBeInTheDocument();
    expect(order).not.toContain('initSocket');
  });

  it('logs failures of the background tasks and keeps the application', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { steps } = stubSteps({
      initSocket: async () => {
        throw new Error('offline');
      },
      syncCrmData: async () => {
        throw new Error('no crm');
      },
    });
    await act(() => bootstrapApp(mountRoot(), steps));
    await waitFor(() =>
      expect(errors).toHaveBeenCalledWith('[Socket] 啟動連線失敗', expect.any(Error)),
    );
    await waitFor(() =>
      expect(warnings).toHaveBeenCalledWith(
        '[Bootstrap] CRM 增量同步失敗，沿用本地快取',
        expect.any(Error),
      ),
    );
    expect(screen.getByText('application')).toBeInTheDocument();
  });

  it('shows the loading screen while the auth store restores', async () => {
    let finish!: () => void;
    const { steps } = stubSteps({
      initAuth: () => new Promise<void>((resolve) => (finish = resolve)),
    });
    const running = bootstrapApp(mountRoot(), steps);
    await waitFor(() => expect(screen.getByText('正在初始化數據層...')).toBeInTheDocument());
    expect(screen.getByText('首次啟動可能需要幾秒鐘')).toBeInTheDocument();
    await act(async () => {
      finish();
      await running;
    });
    expect(screen.getByText('application')).toBeInTheDocument();
  });
});
