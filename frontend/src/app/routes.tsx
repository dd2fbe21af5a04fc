// Hash routes of the main window. Only routes whose screens exist are registered; the screens of
// later features register themselves in `viewScreens` when they land.
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';
import { DeepLinkHandler } from '@/deepLink/DeepLinkHandler';
import { IncomingCallToastHost } from '@/calls/toast/IncomingCallToastHost';
import { WidgetPage } from '@/widget/WidgetPage';
import { Sidebar } from '@/tenant/ui/Sidebar';
import { AppShell } from './AppShell';
import { useIsAuthenticated } from './authStatus';
import { CallShareWindow } from './callShareWindows';
import { VIEW_PATHS, type AppView } from './views';
import { getCurrentWindowLabel, isCallShareLabel } from './windowLabel';

export const LOGIN_PATH = '/login';
export const WIDGET_PATH = '/widget';

const DbInspectorPage = lazy(() => import('@/devtools/DbInspectorPage'));

/** Screens of the guarded views, by view. */
export const viewScreens: Partial<Record<AppView, ComponentType>> = {
  'devtools-db': DbInspectorPage,
};
/** Paths of the views whose screens arrive with their own features (their area stays empty). */
export const PENDING_ROUTES: readonly string[] = (Object.keys(VIEW_PATHS) as AppView[])
  .filter((view) => !viewScreens[view])
  .map((view) => VIEW_PATHS[view]);

/** The login page, registered by the sign-in feature when the auth store starts. */
export const loginScreen: { current: ComponentType | null } = { current: null };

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
  // Every view sits in the application shell with the sidebar; a view whose screen has not
  // landed leaves its area empty.
  const views = (Object.keys(VIEW_PATHS) as AppView[]).map((view) => {
    const Screen = viewScreens[view];
    return (
      <Route
        key={view}
        path={`${VIEW_PATHS[view]}/*`}
        element={
          <GuardedElement>
            <AppShell sidebar={<Sidebar />}>
              <Suspense fallback={null}>{Screen ? <Screen /> : null}</Suspense>
            </AppShell>
          </GuardedElement>
        }
      />
    );
  });
  return (
    <>
      {handleLinks && <DeepLinkHandler />}
      {handleLinks && <IncomingCallToastHost />}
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
