import { render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, useLocation } from 'react-router-dom';
import type { ComponentType } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { bindAuthStatus } from '@/host/authStatus';
import { registerLoginScreen, registerViewScreen, type Unregister } from '@/host/screens';
import { getI18n } from '@/i18n';
import { installFakeShell } from '@/test/fakeShell';
import { App } from './App';
import { AppRoutes, openSignedOutStartOnLogin, preloadSignedInViews } from './routes';
import { PENDING_ROUTES } from './viewScreens';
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

const registered: Unregister[] = [];
const withMessages = (screen: ComponentType) =>
  registered.push(registerViewScreen('messages', screen));
const withLogin = (screen: ComponentType) => registered.push(registerLoginScreen(screen));

afterEach(() => {
  bindAuthStatus(null);
  setCurrentWindowLabel('main');
  for (const unregister of registered.splice(0)) unregister();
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
    withMessages(() => <p>messages view</p>);
    renderAt('/');
    expect(screen.getByTestId('where')).toHaveTextContent('/messages');
    expect(screen.getByText('messages view')).toBeInTheDocument();
  });

  it('renders the login page once it is registered', () => {
    withLogin(() => <p>login page</p>);
    withMessages(() => <p>messages view</p>);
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
    if (row.login) withLogin(Login);
    window.history.replaceState(null, '', row.hash || '#');
    openSignedOutStartOnLogin();
    expect(window.location.hash || '#').toBe(row.opens || '#');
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
