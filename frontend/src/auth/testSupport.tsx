// Shared set-up of the sign-in tests: the in-process dev platform for a test file, a page
// restart that keeps storage and databases, the start order rendered, and an OTP sign-in.
import { act, cleanup, render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, beforeAll, vi } from 'vitest';
import { initializeDataClient, resetDataClientForTests } from '@/api/dataClient';
import { resetRuntimeConfigForTests } from '@/api/runtimeConfig';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { bootstrapApp } from '@/app/bootstrap';
import { initDatabase, resetDbLayerForTests } from '@/db/dbLayer';
import { resetSessionDataLayerForTests } from '@/db/sessionDataLayer';
import { resetAccountSessionForTests } from '@/session/accountSession';
import {
  control,
  installPlatformShell,
  platformFetch,
  startPlatform,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { useTenantStore } from '@/tenant/tenantStore';
import { AUTH_STORAGE_KEY } from './authStorage';
import { authRepository, commitAuthSession, setAuthRepositoryForTests } from './authSession';
import { installAuth, resetAuthInstallForTests } from './authStartup';
import { INITIAL_AUTH_DATA, useAuthStore } from './authStore';
import { takeLoginQrAhead } from './loginQr';
import { resetSessionHooksForTests } from './sessionHooks';

/** Starts the dev platform once for the file; the getter answers it inside tests. */
export function withDevPlatform(): () => DevPlatform {
  let platform: DevPlatform | null = null;
  beforeAll(async () => {
    // The signed-in screens load apart from the start order. Compiled once here, their loads in
    // a test take no longer than a chunk's in the built page.
    await Promise.all([import('@/app/SignedInView'), import('@/chat/ui/MessagesScreen')]);
    platform = await startPlatform();
  }, 60000);
  afterAll(async () => {
    await platform?.close();
  });
  return () => {
    if (!platform) throw new Error('dev platform not started');
    return platform;
  };
}

/** Forgets everything a page load holds in memory; storage and the databases stay (a restart). */
export function restartPage(): void {
  cleanup();
  // the stores write every change through: keep what a real restart would find in storage
  const stored = localStorage.getItem(AUTH_STORAGE_KEY);
  useAuthStore.setState({ ...INITIAL_AUTH_DATA });
  useTenantStore.getState().clearTenantContext();
  if (stored === null) localStorage.removeItem(AUTH_STORAGE_KEY);
  else localStorage.setItem(AUTH_STORAGE_KEY, stored);
  resetDbLayerForTests();
  resetSessionDataLayerForTests();
  resetDataClientForTests();
  resetRuntimeConfigForTests();
  resetChatStores();
  resetAccountSessionForTests();
  resetAuthInstallForTests();
  resetSessionHooksForTests();
  setAuthRepositoryForTests(null);
  // a code started ahead by the earlier page is gone with it
  takeLoginQrAhead();
  window.location.hash = '';
}

/** Runs the start order of the window "main" into the test's document. */
export async function startApp(): Promise<void> {
  let rendered: ReturnType<typeof render> | null = null;
  const root = {
    render(children: ReactNode) {
      if (rendered) rendered.rerender(<>{children}</>);
      else rendered = render(<>{children}</>);
    },
  };
  await act(async () => {
    await bootstrapApp(root, { initAppRuntime: () => undefined });
  });
}

const realFetch = globalThis.fetch;

/**
 * A fresh page signed in as the demo owner without the start order: the shell against the
 * platform, the auth store installed, the data layer up; the platform's failures and request
 * log are cleared.
 */
export async function signedInSession(platform: DevPlatform): Promise<FakeShell> {
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  const shell = await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await control(platform, 'failures', 'DELETE');
  await signInWithOtp();
  await control(platform, 'requests', 'DELETE');
  return shell;
}

/** Signs the demo owner (or another number) in with the one-time code and commits the session. */
export async function signInWithOtp(mobile = '912345678'): Promise<void> {
  const repo = authRepository();
  const phone = { countryCode: '+886', mobile };
  const { requestId } = await repo.requestOtp(phone);
  const session = await repo.verifyOtp({ phone, code: '123456', requestId });
  await act(async () => commitAuthSession(session));
}
