// socket.io at path "/socketio/socket.io", namespace "/lumo": the handshake, "auth:login", pushes
// with an acknowledgement request (queued offline when the account has no socket) and the cut
// that tests use to take the channel away.
import { Server } from 'socket.io';

export const SOCKET_PATH = '/socketio/socket.io';
export const SOCKET_NAMESPACE = '/lumo';
export const ACK_TIMEOUT_MS = 30_000;

export function attachSocket(httpServer, { store, control }) {
  let refusing = false;
  const io = new Server(httpServer, {
    path: SOCKET_PATH,
    cors: { origin: true },
    // while cut, every new handshake is refused, so the client's reconnection attempts fail
    allowRequest: (_req, callback) => callback(refusing ? 'channel cut' : null, !refusing),
  });
  const lumo = io.of(SOCKET_NAMESPACE);
  lumo.on('connection', (socket) => {
    control.log({ kind: 'socket', event: 'connection', query: { ...socket.handshake.query } });
    socket.on('disconnect', () => control.log({ kind: 'socket', event: 'disconnect' }));
    // A client that asks for an acknowledgement (tests do) learns when the login has taken effect.
    socket.on('auth:login', (payload, ack) => {
      control.log({ kind: 'socket', event: 'auth:login', payload });
      const session = store.session(payload?.tokenId);
      if (!session) {
        socket.emit('auth:error', { code: 'UNAUTHORIZED', msg: '登录状态已失效，请重新登录' });
        if (typeof ack === 'function') ack({ ok: false });
        return;
      }
      socket.data.accountId = session.accountId;
      socket.join(`account:${session.accountId}`);
      if (payload?.tenantId) socket.join(`tenant:${payload.tenantId}`);
      if (typeof ack === 'function') ack({ ok: true });
    });
    // the chat window's room subscriptions only reach the log
    for (const event of ['chat:room:join', 'chat:room:leave']) {
      socket.on(event, (payload) => control.log({ kind: 'socket', event, payload }));
    }
  });

  const socketsOf = (accountId) => [...lumo.sockets.values()].filter((s) => s.data.accountId === accountId && s.connected);

  // The time-outs of the acknowledgements still awaited: a closed platform waits for none of them
  // (the library's own time-out would keep the process up until it fires).
  const awaitingAcks = new Set();
  const emitAwaitingAck = (socket, payload, answered) => {
    let done = false;
    const finish = (error, ack) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      awaitingAcks.delete(timer);
      answered(error, ack);
    };
    const timer = setTimeout(() => finish(new Error('operation has timed out')), ACK_TIMEOUT_MS);
    awaitingAcks.add(timer);
    socket.emit('message', payload, (ack) => finish(null, ack));
  };

  return {
    io,
    close() {
      io.close();
      for (const timer of awaitingAcks) clearTimeout(timer);
      awaitingAcks.clear();
    },
    /** Sends a "message" to the account's sockets with an ack request; queues it when none is connected. */
    push(accountId, payload) {
      const sockets = socketsOf(accountId);
      if (!sockets.length) {
        const account = store.accountById(accountId);
        if (!account) return { delivered: 0, queued: false };
        const item = store.offline.add(account.onlineId, payload);
        control.log({ kind: 'socket', event: 'queued', accountId, itemId: item.id });
        return { delivered: 0, queued: true };
      }
      for (const socket of sockets) {
        emitAwaitingAck(socket, payload, (error, ack) => {
          control.log({ kind: 'socket', event: 'ack', accountId, ack: ack ?? null, timedOut: Boolean(error) });
        });
      }
      return { delivered: sockets.length, queued: false };
    },
    /** Sends a raw event (no acknowledgement) to the account's connected sockets. */
    emitRaw(accountId, event, payload) {
      const sockets = socketsOf(accountId);
      for (const socket of sockets) socket.emit(event, payload);
      return { delivered: sockets.length };
    },
    /** "transport": the connection drops and the client reconnects; "namespace": the server disconnects it. */
    cut(mode = 'transport') {
      refusing = true;
      for (const socket of [...lumo.sockets.values()]) {
        if (mode === 'namespace') socket.disconnect(false);
        else socket.conn.close();
      }
    },
    restore() {
      refusing = false;
    },
    get refusing() {
      return refusing;
    },
  };
}
