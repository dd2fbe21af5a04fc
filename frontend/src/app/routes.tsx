// Hash routes of the main window. Every view has its route; a view's screen is the one its
// feature registered in host/ when it installed (./viewScreens.ts).
import { Suspense, type ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';
import { isAuthenticatedNow, useIsAuthenticated } from '@/host/authStatus';
import { isCallShareLabel, loginScreenOf, setSignedInPreload } from '@/host/screens';
import { VIEW_PATHS, type AppView } from '@/host/views';
import { isPreloadable, lazyScreen } from '@/ui/lazyScreen';
import { WidgetPage } from '@/widget/WidgetPage';
import { CallShareWindow } from './callShareWindows';
import { loadFeatures } from './features';
import { screenOfView } from './viewScreens';
import { getCurrentWindowLabel } from './windowLabel';

export const LOGIN_PATH = '/login';
export const WIDGET_PATH = '/widget';

const SignedInView = lazyScreen(() => import('./SignedInView'));
// The hosts of a signed-in main window: opening links, the incoming call toasts.
const DeepLinkHandler = lazyScreen(async () => {
  const { DeepLinkHandler: Handler } = await import('@/deepLink/DeepLinkHandler');
  return { default: Handler };
});
const IncomingCallToastHost = lazyScreen(async () => {
  const { IncomingCallToastHost: Host } = await import('@/calls/toast/IncomingCallToastHost');
  return { default: Host };
});

/**
 * Loads the features, the application shell and the first view's screen ahead of the login, so
 * the shell shows at once after it.
 */
export async function preloadSignedInViews(): Promise<void> {
  await loadFeatures();
  const first = screenOfView('messages');
  await Promise.all([
    SignedInView.preload(),
    DeepLinkHandler.preload(),
    IncomingCallToastHost.preload(),
    isPreloadable(first) ? first.preload() : null,
  ]);
}
// The login page asks for it once it is drawn.
setSignedInPreload(preloadSignedInViews);

/**
 * A signed-out main window that starts on the root path opens on the login route itself: the
 * route the guard would reach through two redirects (to the first view, then to the login), each
 * a render of its own before the login page's first one.
 */
export function openSignedOutStartOnLogin(): void {
  if (getCurrentWindowLabel() !== 'main' || !loginScreenOf() || isAuthenticatedNow()) return;
  const path = window.location.hash.replace(/^#/, '');
  if (path !== '' && path !== '/') return;
  window.history.replaceState(window.history.state, '', `#${LOGIN_PATH}`);
}

/** Repeats the window-label test inside the router, then requires a signed-in user. */
export function GuardedElement({ children }: { children: ReactNode }) {
  const authenticated = useIsAuthenticated();
  const label = getCurrentWindowLabel();
  if (label === 'widget') return <WidgetPage />;
  if (isCallShareLabel(label)) return <CallShareWindow label={label} />;
  if (!authenticated) return <Navigate to={LOGIN_PATH} replace />;
  return <>{children}</>;
}

export function AppRoutes() {
  const Login = loginScreenOf();
  const authenticated = useIsAuthenticated();
  // Links wait until a user is signed in in the main window.
  const handleLinks = authenticated && getCurrentWindowLabel() === 'main';
  // Every view sits in the application shell with the sidebar.
  const views = (Object.keys(VIEW_PATHS) as AppView[]).map((view) => (
    <Route
      key={view}
      path={`${VIEW_PATHS[view]}/*`}
      element={
        <GuardedElement>
          <Suspense fallback={null}>
            <SignedInView view={view} />
          </Suspense>
        </GuardedElement>
      }
    />
  ));
  return (
    <>
      {handleLinks && (
        <Suspense fallback={null}>
          <DeepLinkHandler />
          <IncomingCallToastHost />
        </Suspense>
      )}
      <Routes>
        {Login && <Route path={LOGIN_PATH} element={<Login />} />}
        <Route path={WIDGET_PATH} element={<WidgetPage />} />
        <Route
          path="/"
          element={
            <GuardedElement>
              <Navigate to={VIEW_PATHS.messages} replace />
            </GuardedElement>
          }
        />
        {views}
      </Routes>
    </>
  );
}
