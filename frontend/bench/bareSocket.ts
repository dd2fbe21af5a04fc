// The floor of the push benchmarks: a bare socket.io-client listener of the account that counts
// what arrives, optionally answering each push's acknowledgement request as the page's client
// does, and waiting for whatever work a push asks of it.
import { io } from 'socket.io-client';
import { control, type DevPlatform } from '@/test/devPlatformShell';

export interface BareListenerWork {
  /** Answers each push's acknowledgement request, as the page's socket client does. */
  ack?: boolean;
  /** Work a push starts; the count ends once every push's work has settled. */
  each?: (payload: unknown) => Promise<void> | void;
}

/**
 * Connects a bare listener for the signed-in `login`, then pushes `payloads` to its account and
 * waits until it counted them all (and their `work` settled); `around` wraps the push and the wait
 * (the caller's timer).
 */
export async function countedByBareSocket(
  platform: DevPlatform,
  login: { token: string; accountId: string },
  payloads: readonly unknown[],
  around: (run: () => Promise<void>) => Promise<void> = (run) => run(),
  work: BareListenerWork = {},
): Promise<void> {
  const socket = io(`${platform.url}/lumo`, {
    path: '/socketio/socket.io',
    transports: ['websocket'],
    forceNew: true,
  });
  let count = 0;
  const pending: Array<Promise<void> | void> = [];
  let done: () => void = () => undefined;
  const finished = new Promise<void>((resolve) => (done = resolve));
  socket.on('message', (payload: unknown, ack?: (answer: unknown) => void) => {
    if (work.ack && ack)
      ack({ name: (payload as { name?: unknown }).name, ack: true, action: 'received' });
    if (work.each) pending.push(work.each(payload));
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
      await Promise.all(pending);
    });
  } finally {
    socket.close();
  }
}
