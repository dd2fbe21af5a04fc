// Shared pieces of the real-time tests: a demo login straight against the platform, a socket
// client on the platform's port with short timings, and waiting for a condition.
import type { DeviceData } from '@/api/deviceData';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { restartPage } from '@/auth/testSupport';
import { initDatabase } from '@/db/dbLayer';
import { control, installPlatformShell, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import {
  SocketClient,
  type ConnectionStateChange,
  type ReconnectTimings,
  type SocketAuth,
} from './socketClient';

export const TEST_DEVICE: DeviceData = {
  deviceName: 'test-host',
  deviceType: 'Desktop',
  osType: 'pc',
  channel: 'LumoLite',
  language: 'zh-tw',
  uniqueId: 'device-test-1',
  bundleId: 'com.lumo.desktop',
  version: '1.0.0',
};

export const SHORT_TIMINGS: Partial<ReconnectTimings> = {
  reconnectionDelay: 20,
  reconnectionDelayMax: 40,
  randomizationFactor: 0,
  timeout: 2000,
};

async function gql<T>(
  platform: DevPlatform,
  query: string,
  variables: object,
  token?: string,
): Promise<T> {
  const response = await fetch(`${platform.url}/graphql`, {
    method: 'POST',
    headers: {
      'content-type': 'application/json',
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    body: JSON.stringify({ query, variables }),
  });
  return (await response.json()) as T;
}

interface LoginAnswer {
  data: { loginWithOtp: { data: { tokenId: string; onlineId: string; accountId: string } } };
}

/** Logs a demo account in with the one-time code; answers its token and online id. */
export async function demoLogin(
  platform: DevPlatform,
  mobile = '912345678',
): Promise<{ token: string; onlineId: string; accountId: string }> {
  const otp = await gql<{ data: { requestLoginOtp: { data: { onceToken: string } } } }>(
    platform,
    'mutation($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
    { r: { countryCode: '+886', mobile } },
  );
  const login = await gql<LoginAnswer>(
    platform,
    'mutation($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId onlineId accountId } } }',
    { r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: '123456' } },
  );
  const { tokenId, onlineId, accountId } = login.data.loginWithOtp.data;
  return { token: tokenId, onlineId, accountId };
}

export function testSocketClient(
  platform: DevPlatform,
  timings: Partial<ReconnectTimings> = {},
): SocketClient {
  return new SocketClient({
    socketUrl: `${platform.url}/lumo`,
    socketPath: '/socketio/socket.io',
    timings: { ...SHORT_TIMINGS, ...timings },
  });
}

export function socketAuth(token: string, onlineId: string): SocketAuth {
  return { key: onlineId, appToken: '', tokenId: token, deviceData: TEST_DEVICE };
}

/** Records every state change of a client. */
export function recordStates(client: SocketClient): ConnectionStateChange[] {
  const changes: ConnectionStateChange[] = [];
  client.subscribeConnectionState((change) => changes.push(change));
  return changes;
}

export async function waitFor(
  condition: () => boolean | Promise<boolean>,
  timeoutMs = 5000,
): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > until) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

export interface SocketLogEntry {
  kind: string;
  event?: string;
  payload?: Record<string, unknown>;
  ack?: unknown;
  query?: Record<string, string>;
}

export async function socketLog(platform: DevPlatform, event: string): Promise<SocketLogEntry[]> {
  const all = await control<SocketLogEntry[]>(platform, 'requests');
  return all.filter((entry) => entry.kind === 'socket' && entry.event === event);
}

export async function push(
  platform: DevPlatform,
  accountId: string,
  payload: unknown,
): Promise<unknown> {
  return control(platform, 'socket/push', 'POST', { accountId, payload });
}

/**
 * A restarted page over the platform: the shell relaying to it, sign-in installed, the data layer
 * open in data mode "real", no failures set. `beforeSignIn` runs after the sign-in install.
 */
export async function platformPage(
  platform: DevPlatform,
  beforeSignIn: () => void = () => undefined,
): Promise<FakeShell> {
  restartPage();
  const shell = await installPlatformShell(platform);
  installAuth();
  beforeSignIn();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await control(platform, 'failures', 'DELETE');
  return shell;
}
