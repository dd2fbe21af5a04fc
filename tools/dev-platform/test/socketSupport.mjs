// The platform's socket as a client sees it, for the tests: a signed-in socket, and a wait for
// what it receives.
import { io } from 'socket.io-client';

// A socket of `platform` signed in with `token`, once the platform has taken the login.
export async function signedInSocket(platform, token, { deviceId = 'd', tenantId = 'tenant-demo' } = {}) {
  const socket = io(`${platform.url}/lumo`, { path: '/socketio/socket.io', transports: ['websocket'], forceNew: true });
  const answer = await socket.emitWithAck('auth:login', { tokenId: token, tenantId, deviceId });
  if (!answer?.ok) throw new Error('the platform refused the socket login');
  return socket;
}

// `read()`'s first truthy answer, read again every few milliseconds until it holds; the limit
// only ends a wait for something that never comes.
export async function until(read, what, limitMs = 60_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const found = await read();
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
