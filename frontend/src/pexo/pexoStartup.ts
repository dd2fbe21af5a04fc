// Wires the mini-apps into the application: the `pexo` namespace, the app list and tab screens,
// and the refresh runtime while a user is signed in.
import { lazy } from 'react';
import { ALL_ENDS, registerSessionPart } from '@/session/accountSession';
import { isAuthenticatedNow, subscribeAuthStatus } from '@/host/authStatus';
import { registerViewScreen } from '@/host/screens';
import { installChildWebviewDebug } from './childWebviews';
import { registerPexoNamespace } from './pexoNamespace';
import { usePexoStore } from './pexoStore';
import { startPexoSyncRuntime, stopPexoSyncRuntime } from './pexoSyncRuntime';

let installed = false;

function followAuthStatus(): void {
  if (isAuthenticatedNow()) {
    startPexoSyncRuntime();
  } else {
    stopPexoSyncRuntime();
  }
}

export function installPexo(): void {
  if (installed) return;
  installed = true;
  registerPexoNamespace();
  installChildWebviewDebug();
  registerViewScreen(
    'pexo-apps',
    lazy(() => import('./ui/PexoAppListScreen')),
  );
  registerViewScreen(
    'pexo',
    lazy(() => import('./ui/PexoTabsScreen')),
  );
  subscribeAuthStatus(followAuthStatus);
  followAuthStatus();
  registerSessionPart({
    name: 'mini-apps',
    ends: ALL_ENDS,
    drop: () => usePexoStore.getState().reset(),
  });
}
