// The screen of each view: the two the application brings itself (the local database inspector,
// the user manual) and the ones the features registered in host/ when they installed.
import { lazy, type ComponentType } from 'react';
import { viewScreenOf } from '@/host/screens';
import { VIEW_PATHS, type AppView } from '@/host/views';

const DbInspectorPage = lazy(() => import('@/devtools/DbInspectorPage'));
const ManualPage = lazy(() => import('@/manual/ManualPage'));

const builtInScreens: Partial<Record<AppView, ComponentType>> = {
  'devtools-db': DbInspectorPage,
  manual: ManualPage,
};

/** A view's screen; none while its feature has not installed. */
export function screenOfView(view: AppView): ComponentType | undefined {
  return builtInScreens[view] ?? viewScreenOf(view);
}

/** Paths of the views whose screens arrive with their own features (their area stays empty). */
export const PENDING_ROUTES: readonly string[] = (Object.keys(VIEW_PATHS) as AppView[])
  .filter((view) => !builtInScreens[view])
  .map((view) => VIEW_PATHS[view]);
