// Hash routes of the main window. Only routes whose screens exist are registered; the screens of
// later features register themselves in `viewScreens` when they land.
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';
import { WidgetPage } from '@/widget/WidgetPage';
import { isAuthenticatedNow, useIsAuthenticated } from './authStatus';
import { CallShareWindow } from './callShareWindows';
import { loadFeatures } from './features';
import { VIEW_PATHS, type AppView } from './views';
import { getCurrentWindowLabel, isCallShareLabel } from './windowLabel';

export const LOGIN_PATH = '/login';
export const WIDGET_PATH = '/widget';

const DbInspectorPage = lazy(() => import('@/devtools/DbInspectorPage'));
const ManualPage = lazy(() => import('@/manual/ManualPage'));

/** A screen loaded on first use that can also be loaded ahead of it. */
export type PreloadableScreen<P extends object = object> = ComponentType<P> & {
  preload(): Promise<void>;
};

/**
 * A screen whose code loads on first use, inside a Suspense boundary. Unlike `React.lazy`, a
 * screen loaded ahead (`preload`) draws in the very first render instead of suspending once. A
 * failed load reaches the error boundary on every use until `preload` succeeds.
 */
export function lazyScreen<P extends object = object>(
  load: () => Promise<{ default: ComponentType<P> }>,
): PreloadableScreen<P> {
  let Loaded: ComponentType<P> | null = null;
  let loading: Promise<void> | null = null;
  let failure: { error: unknown } | null = null;
  const preload = () => {
    if (!loading) {
      failure = null;
      loading = load().then(
        (module) => {
          Loaded = module.default;
        },
        (error: unknown) => {
          loading = null;
          failure = { error };
          throw error;
        },
      );
    }
    return loading;
  };
  function Screen(props: P) {
    if (Loaded) return <Loaded {...props} />;
    if (failure) throw failure.error;
    // Suspense waits for the load; a failure is caught here and thrown by the next render.
    throw preload().catch(() => undefined);
  }
  return Object.assign(Screen, { preload });
}

function isPreloadable(screen: ComponentType | undefined): screen is PreloadableScreen {
  return typeof (screen as Partial<PreloadableScreen> | undefined)?.preload === 'function';
}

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

/** Screens of the guarded views, by view. */
export const viewScreens: Partial<Record<AppView, ComponentType>> = {
  'devtools-db': DbInspectorPage,
  manual: ManualPage,
};
/** Paths of the views whose screens arrive with their own features (their area stays empty). */
export const PENDING_ROUTES: readonly string[] = (Object.keys(VIEW_PATHS) as AppView[])
  .filter((view) => !viewScreens[view])
  .map((view) => VIEW_PATHS[view]);

/** The login page, registered by the sign-in feature when the auth store starts. */
export const loginScreen: { current: ComponentType | null } = { current: null };

/**
 * Loads the features, the application shell and the first view's screen ahead of the login, so
 * the shell shows at once after it.
 */
export async function preloadSignedInViews(): Promise<void> {
  await loadFeatures();
  const first = viewScreens.messages;
  await Promise.all([
    SignedInView.preload(),
    DeepLinkHandler.preload(),
    IncomingCallToastHost.preload(),
    isPreloadable(first) ? first.preload() : null,
  ]);
}

/**
 * A signed-out main window that starts on the root path opens on the login route itself: the
 * route the guard would reach through two redirects (to the first view, then to the login), each
 * a render of its own before the login page's first one.
 */
export function openSignedOutStartOnLogin(): void {
  if (getCurrentWindowLabel() !== 'main' || !loginScreen.current || isAuthenticatedNow()) return;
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
  const Login = loginScreen.current;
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
