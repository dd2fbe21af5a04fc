// The floor of the push benchmarks: a bare socket.io-client listener of the account that only
// counts what arrives.
import { io } from 'socket.io-client';
import { control, type DevPlatform } from '@/test/devPlatformShell';

/**
 * Connects a bare listener for the signed-in `login`, then pushes `payloads` to its account and
 * waits until it counted them all; `around` wraps the push and the wait (the caller's timer).
 */
export async function countedByBareSocket(
  platform: DevPlatform,
  login: { token: string; accountId: string },
  payloads: readonly unknown[],
  around: (run: () => Promise<void>) => Promise<void> = (run) => run(),
): Promise<void> {
  const socket = io(`${platform.url}/lumo`, {
    path: '/socketio/socket.io',
    transports: ['websocket'],
    forceNew: true,
  });
  let count = 0;
  let done: () => void = () => undefined;
  const finished = new Promise<void>((resolve) => (done = resolve));
  socket.on('message', () => {
    count += 1;
    if (count === payloads.length) done();
  });
  socket.emit('auth:login', { tokenId: login.token, tenantId: 'tenant-demo', deviceId: 'bench' });
  await new Promise<void>((resolve) => socket.on('connect', () => resolve()));
  await new Promise((resolve) => setTimeout(resolve, 50));
  try {
    await around(async () => {
      await control(platform, 'socket/push', 'POST', { accountId: login.accountId, payloads });
      await finished;
    });
  } finally {
    socket.close();
  }
}
