import { render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { Component, Suspense, type ReactNode } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { getI18n } from '@/i18n';
import { installFakeShell } from '@/test/fakeShell';
import { App } from './App';
import { bindAuthStatus } from './authStatus';
import {
  AppRoutes,
  PENDING_ROUTES,
  lazyScreen,
  loginScreen,
  openSignedOutStartOnLogin,
  preloadSignedInViews,
  viewScreens,
} from './routes';
import { activeViewFromPath, buildViewPath } from './views';
import { setCurrentWindowLabel } from './windowLabel';

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname}</output>;
}

function renderAt(path: string) {
  return render(
    <I18nextProvider i18n={getI18n()}>
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
        <Where />
      </MemoryRouter>
    </I18nextProvider>,
  );
}

afterEach(() => {
  bindAuthStatus(null);
  setCurrentWindowLabel('main');
  delete viewScreens.messages;
  loginScreen.current = null;
});

const signedIn = { isAuthenticated: () => true, subscribe: () => () => undefined };

describe('route guard', () => {
  // As after the login page is drawn: the shell is loaded ahead, so it draws in the first render.
  beforeAll(() => preloadSignedInViews());

  it('sends a signed-out user from "/" to "/login"', () => {
    renderAt('/');
    expect(screen.getByTestId('where')).toHaveTextContent('/login');
  });

  it('redirects "/" to "/messages" for a signed-in user and renders the registered view', () => {
    bindAuthStatus(signedIn);
    viewScreens.messages = () => <p>messages view</p>;
    renderAt('/');
    expect(screen.getByTestId('where')).toHaveTextContent('/messages');
    expect(screen.getByText('messages view')).toBeInTheDocument();
  });

  it('renders the login page once it is registered', () => {
    loginScreen.current = () => <p>login page</p>;
    viewScreens.messages = () => <p>messages view</p>;
    renderAt('/messages');
    expect(screen.getByText('login page')).toBeInTheDocument();
  });

  it('renders the widget page in a window labelled "widget", whatever the path', () => {
    setCurrentWindowLabel('widget');
    renderAt('/');
    expect(screen.getByRole('button', { name: '開啟主視窗' })).toBeInTheDocument();
    expect(screen.getByTestId('where')).toHaveTextContent('/');
  });

  it('draws a view whose screen has not landed as the shell with the sidebar and an empty area', () => {
    bindAuthStatus(signedIn);
    for (const path of PENDING_ROUTES) {
      const { container, unmount } = renderAt(path);
      expect(screen.getByRole('navigation', { name: '團隊與導覽' })).toBeInTheDocument();
      expect(container.querySelector('main')).toBeEmptyDOMElement();
      unmount();
    }
  });

  it('lists every view without a screen as pending', () => {
    expect(PENDING_ROUTES).toEqual([
      '/messages',
      '/tasks',
      '/customers',
      '/todos',
      '/pexo/apps',
      '/pexo',
      '/integration-apps',
    ]);
  });
});

describe('the start route of a signed-out main window', () => {
  afterEach(() => window.history.replaceState(null, '', '#'));

  const Login = () => <p>login page</p>;
  it.each([
    { label: 'main', signed: false, login: true, hash: '', opens: '#/login' },
    { label: 'main', signed: false, login: true, hash: '#/', opens: '#/login' },
    // a deep route goes through the guard as before; so does every other case
    { label: 'main', signed: false, login: true, hash: '#/messages', opens: '#/messages' },
    {
      label: 'main',
      signed: false,
      login: true,
      hash: '#/login?mode=scan',
      opens: '#/login?mode=scan',
    },
    { label: 'main', signed: true, login: true, hash: '#/', opens: '#/' },
    { label: 'main', signed: false, login: false, hash: '#/', opens: '#/' },
    { label: 'widget', signed: false, login: true, hash: '#/', opens: '#/' },
  ])('$label, signed in $signed, login $login, at "$hash": opens "$opens"', (row) => {
    setCurrentWindowLabel(row.label);
    if (row.signed) bindAuthStatus(signedIn);
    if (row.login) loginScreen.current = Login;
    window.history.replaceState(null, '', row.hash || '#');
    openSignedOutStartOnLogin();
    expect(window.location.hash || '#').toBe(row.opens || '#');
  });
});

describe('activeViewFromPath', () => {
  it.each([
    ['/tasks', 'tasks'],
    ['/tasks/12', 'tasks'],
    ['/customers', 'customers'],
    ['/todos', 'todos'],
    ['/devtools/db', 'devtools-db'],
    ['/pexo/apps', 'pexo-apps'],
    ['/pexo', 'pexo'],
    ['/integration-apps', 'integration-apps'],
    ['/manual', 'manual'],
    ['/messages', 'messages'],
    ['/anything', 'messages'],
  ])('%s is the %s view', (path, view) => {
    expect(activeViewFromPath(path)).toBe(view);
  });
});

describe('buildViewPath', () => {
  it.each([
    [
      'messages',
      { chatRoomId: 'r1', tenantPanel: true, home: '' },
      '/messages?chatRoomId=r1&tenantPanel=1',
    ],
    ['tasks', { taskId: undefined }, '/tasks'],
    ['pexo', { pexoId: 7 }, '/pexo?pexoId=7'],
  ] as const)('builds %s with %j', (view, params, path) => {
    expect(buildViewPath(view, params)).toBe(path);
  });
});

describe('runtime effects', () => {
  it.each([
    ['main', [{ enabled: false }, { enabled: true }]],
    ['widget', []],
  ])('reports the sign-in state to the widget from the window %s', async (label, expected) => {
    const shell = await installFakeShell({
      label,
      commands: { set_widget_session_enabled: () => null },
    });
    setCurrentWindowLabel(label);
    let authenticated = false;
    const listeners = new Set<() => void>();
    bindAuthStatus({
      isAuthenticated: () => authenticated,
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    });
    render(<App />);
    await waitFor(() =>
      expect(shell.commandCalls('set_widget_session_enabled')).toHaveLength(
        expected.length ? 1 : 0,
      ),
    );
    authenticated = true;
    for (const listener of listeners) listener();
    await waitFor(() =>
      expect(shell.commandCalls('set_widget_session_enabled').map((c) => c.args)).toEqual(expected),
    );
  });
});

class Caught extends Component<{ children: ReactNode }, { error: string | null }> {
  override state = { error: null as string | null };
  static getDerivedStateFromError(error: unknown) {
    return { error: String(error) };
  }
  override render() {
    return this.state.error ? <p>caught {this.state.error}</p> : this.props.children;
  }
}

describe('lazyScreen', () => {
  const inSuspense = (children: ReactNode) => (
    <Caught>
      <Suspense fallback={<p>loading</p>}>{children}</Suspense>
    </Caught>
  );

  it('suspends on first use, and draws at once when loaded ahead', async () => {
    let loads = 0;
    const Screen = lazyScreen(async () => {
      loads += 1;
      return { default: ({ name }: { name: string }) => <p>screen {name}</p> };
    });
    const first = render(inSuspense(<Screen name="a" />));
    expect(screen.getByText('loading')).toBeInTheDocument();
    expect(await screen.findByText('screen a')).toBeInTheDocument();
    first.unmount();

    const Ahead = lazyScreen(async () => ({ default: () => <p>ahead</p> }));
    await Ahead.preload();
    render(inSuspense(<Ahead />));
    expect(screen.queryByText('loading')).toBeNull();
    expect(screen.getByText('ahead')).toBeInTheDocument();
    await Screen.preload();
    expect(loads).toBe(1);
  });

  it('hands a failed load to the error boundary until a load succeeds', async () => {
    let attempt = 0;
    const Screen = lazyScreen(async () => {
      attempt += 1;
      if (attempt === 1) throw new Error('chunk missing');
      return { default: () => <p>second try</p> };
    });
    const failed = render(inSuspense(<Screen />));
    expect(await screen.findByText('caught Error: chunk missing')).toBeInTheDocument();
    failed.unmount();
    const again = render(inSuspense(<Screen />));
    expect(screen.getByText('caught Error: chunk missing')).toBeInTheDocument();
    again.unmount();
    await Screen.preload();
    render(inSuspense(<Screen />));
    expect(screen.getByText('second try')).toBeInTheDocument();
    expect(attempt).toBe(2);
  });
});
