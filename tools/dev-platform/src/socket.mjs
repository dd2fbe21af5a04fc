// socket.io at path "/socketio/socket.io", namespace "/lumo": the handshake and "auth:login".
import { Server } from 'socket.io';

export const SOCKET_PATH = '/socketio/socket.io';
export const SOCKET_NAMESPACE = '/lumo';

export function attachSocket(httpServer, { store, control }) {
  const io = new Server(httpServer, { path: SOCKET_PATH, cors: { origin: true } });
  const lumo = io.of(SOCKET_NAMESPACE);
  lumo.on('connection', (socket) => {
    control.log({ kind: 'socket', event: 'connection', query: { ...socket.handshake.query } });
    socket.on('auth:login', (payload) => {
      control.log({ kind: 'socket', event: 'auth:login', payload });
      const session = store.session(payload?.tokenId);
      if (!session) {
        socket.emit('auth:error', { code: 'UNAUTHORIZED', msg: '登录状态已失效，请重新登录' });
        return;
      }
      socket.data.accountId = session.accountId;
      socket.join(`account:${session.accountId}`);
      if (payload?.tenantId) socket.join(`tenant:${payload.tenantId}`);
    });
  });
  return io;
}
