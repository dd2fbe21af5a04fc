import { afterEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control } from '@/test/devPlatformShell';
import { SOCKET_URL_MISSING, SocketClient, type ConnectionStateChange } from './socketClient';
import type { SocketEnvelope } from './socketEnvelope';
import { ackRecord } from './socketEnvelope';
import {
  demoLogin,
  push,
  recordStates,
  SHORT_TIMINGS,
  socketAuth,
  socketLog,
  testSocketClient,
  waitFor,
  TEST_DEVICE,
} from './testSupport';

const platform = withDevPlatform();
let clients: SocketClient[] = [];

async function connectedClient(timings = {}) {
  const { token, onlineId, accountId } = await demoLogin(platform());
  const client = testSocketClient(platform(), timings);
  clients.push(client);
  const states = recordStates(client);
  client.connectAuthenticated(socketAuth(token, onlineId), 'tenant-demo');
  await waitFor(() => client.getConnectionState() === 'connected');
  await waitFor(async () =>
    (await socketLog(platform(), 'auth:login')).some((e) => e.payload?.tokenId === token),
  );
  return { client, states, token, onlineId, accountId };
}

const sequence = (states: ConnectionStateChange[]) => states.map((s) => s.current);

afterEach(async () => {
  for (const client of clients) client.disconnect();
  clients = [];
  await control(platform(), 'socket/restore', 'POST');
  await control(platform(), 'requests', 'DELETE');
});

describe('SocketClient against the dev platform', () => {
  it('sends the handshake query and logs the session in', async () => {
    const { token, onlineId } = await connectedClient();
    const [connection] = await socketLog(platform(), 'connection');
    expect(JSON.parse(connection.query?.args ?? '')).toEqual({
      key: onlineId,
      appToken: '',
      enableAck: true,
    });
    expect(JSON.parse(connection.query?.deviceData ?? '')).toEqual(TEST_DEVICE);
    const [login] = await socketLog(platform(), 'auth:login');
    expect(login.payload).toEqual({
      tokenId: token,
      tenantId: 'tenant-demo',
      deviceId: TEST_DEVICE.uniqueId,
    });
  });

  it('reconnects by itself after a transport cut and logs in again', async () => {
    const { client, states, token } = await connectedClient();
    states.length = 0;
    await control(platform(), 'socket/cut', 'POST', { mode: 'transport' });
    await waitFor(() => states.some((s) => s.current === 'reconnecting'));
    await control(platform(), 'socket/restore', 'POST');
    await waitFor(() => client.getConnectionState() === 'connected');
    await waitFor(async () => (await socketLog(platform(), 'auth:login')).length === 2);
    const logins = await socketLog(platform(), 'auth:login');
    expect(logins.map((e) => e.payload?.tokenId)).toEqual([token, token]);
    expect(states[0]).toMatchObject({ current: 'disconnected', reason: 'transport close' });
    expect(states.at(-1)).toMatchObject({ current: 'connected', previous: 'reconnecting' });
  });

  it('reconnects by itself after the server ends the namespace and logs in again', async () => {
    const { client, states, token } = await connectedClient();
    states.length = 0;
    await control(platform(), 'socket/cut', 'POST', { mode: 'namespace' });
    await waitFor(() => client.getConnectionState() === 'disconnected');
    await control(platform(), 'socket/restore', 'POST');
    await waitFor(() => client.getConnectionState() === 'connected');
    await waitFor(async () => (await socketLog(platform(), 'auth:login')).length === 2);
    const logins = await socketLog(platform(), 'auth:login');
    expect(logins.map((e) => e.payload?.tokenId)).toEqual([token, token]);
    expect(states[0]).toEqual({
      current: 'disconnected',
      previous: 'connected',
      reason: 'io server disconnect',
    });
    expect(states.find((s) => s.current === 'reconnecting')).toMatchObject({ attempt: 1 });
    // the recovery reads "socket-reconnect" off this change
    expect(states.at(-1)).toMatchObject({ current: 'connected', previous: 'reconnecting' });
  });

  it('counts the attempts after repeated namespace ends and stops after the last', async () => {
    const { client, states } = await connectedClient({ reconnectionAttempts: 2 });
    states.length = 0;
    // every connection the server takes it ends again at once
    for (let round = 1; round <= 3; round += 1) {
      await control(platform(), 'socket/cut', 'POST', { mode: 'namespace' });
      await control(platform(), 'socket/restore', 'POST');
      if (round < 3) await waitFor(() => client.getConnectionState() === 'connected');
    }
    await waitFor(() => client.getConnectionState() === 'error');
    expect(states.filter((s) => s.attempt !== undefined).map((s) => s.attempt)).toEqual([1, 2]);
    expect(states.at(-1)).toMatchObject({ current: 'error', reason: 'reconnect_failed' });
    client.manualReconnect();
    await waitFor(() => client.getConnectionState() === 'connected');
  });

  it('passes a connected socket through reconnecting, disconnected and connecting', async () => {
    const { client, states } = await connectedClient();
    states.length = 0;
    client.manualReconnect();
    await waitFor(() => client.getConnectionState() === 'connected');
    expect(states.map(({ current, previous, reason }) => ({ current, previous, reason }))).toEqual([
      { current: 'reconnecting', previous: 'connected', reason: undefined },
      { current: 'disconnected', previous: 'reconnecting', reason: 'io client disconnect' },
      { current: 'connecting', previous: 'disconnected', reason: undefined },
      { current: 'connected', previous: 'connecting', reason: undefined },
    ]);
  });

  it('gives up after ten refused attempts and comes back only through manualReconnect', async () => {
    // the client's timers are fake but run on their own: past the last attempt, any delay it
    // could still be waiting out is run out at once below
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    try {
      const { client, states } = await connectedClient();
      states.length = 0;
      await control(platform(), 'socket/cut', 'POST', { mode: 'transport' });
      const attempts = () => states.filter((s) => s.attempt !== undefined).map((s) => s.attempt);
      await waitFor(() => attempts().length === 10 && client.getConnectionState() === 'error');
      // the tenth failure is the last: the state stays "error" (announced once) with no new attempt
      await control(platform(), 'socket/restore', 'POST');
      await vi.advanceTimersByTimeAsync(10 * SHORT_TIMINGS.reconnectionDelayMax!);
      expect(attempts()).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
      expect(client.getConnectionState()).toBe('error');
      states.length = 0;
      client.manualReconnect();
      await waitFor(() => client.getConnectionState() === 'connected');
      // the old socket was not connected: no "disconnected" in between
      expect(sequence(states)).toEqual(['reconnecting', 'connected']);
      expect(states[1].previous).toBe('reconnecting');
    } finally {
      vi.useRealTimers();
    }
  });

  it('answers one acknowledgement when handlers answer twice, and isolates listeners', async () => {
    const { client, accountId } = await connectedClient();
    const seen: SocketEnvelope[] = [];
    const answerTwice = (envelope: SocketEnvelope) => {
      envelope.callback?.(ackRecord(envelope));
      envelope.callback?.(ackRecord(envelope));
    };
    client.on('socket:message', answerTwice);
    client.on('socket:message', () => {
      throw new Error('listener fails');
    });
    client.on('socket:message', async () => Promise.reject(new Error('async listener fails')));
    client.on('socket:message', (envelope) => seen.push(envelope));
    await push(platform(), accountId, {
      name: 'Lumo.Notice',
      code: 'ToDo',
      event: 'Add',
      content: { id: 'm1' },
    });
    await waitFor(() => seen.length === 1);
    // a second envelope of another name: its answer comes after every answer to the first
    await push(platform(), accountId, {
      name: 'Lumo.Message',
      code: 'ToDo',
      event: 'Add',
      content: { id: 'm2' },
    });
    await waitFor(async () =>
      (await socketLog(platform(), 'ack')).some(
        (e) => (e.ack as { name?: string } | null)?.name === 'Lumo.Message',
      ),
    );
    const acks = await socketLog(platform(), 'ack');
    expect(acks.map((e) => e.ack)).toEqual([
      { name: 'Lumo.Notice', ack: true, action: 'received' },
      { name: 'Lumo.Message', ack: true, action: 'received' },
    ]);
    expect(seen[0]).toMatchObject({ code: 'ToDo', event: 'Add', content: { id: 'm1' } });
  });

  it('drops malformed pushes and takes text payloads', async () => {
    const { client, accountId } = await connectedClient();
    const seen: SocketEnvelope[] = [];
    client.on('socket:message', (envelope) => seen.push(envelope));
    await push(platform(), accountId, { name: 'Lumo.Notice', code: '', event: 'Add' });
    await push(platform(), accountId, 'not json');
    await push(
      platform(),
      accountId,
      JSON.stringify({ name: 'Lumo.Notice', code: 'Favorite', event: 'Add' }),
    );
    await waitFor(() => seen.length === 1);
    expect(seen[0]).toMatchObject({ code: 'Favorite', event: 'Add' });
  });

  it('keeps handlers across sockets and routes a force-offline envelope to both handler sets', async () => {
    const { client, accountId } = await connectedClient();
    const forced: SocketEnvelope[] = [];
    const messages: SocketEnvelope[] = [];
    client.on('socket:force-offline', (envelope) => forced.push(envelope));
    client.on('socket:message', (envelope) => messages.push(envelope));
    client.manualReconnect();
    await waitFor(() => client.getConnectionState() === 'connected');
    await waitFor(async () => (await socketLog(platform(), 'auth:login')).length === 2);
    await push(platform(), accountId, { name: 'Notice', code: 'SocketIO', event: 'ForceOffline' });
    await waitFor(() => forced.length === 1);
    expect(messages).toHaveLength(1);
  });

  it('fails without a socket URL', () => {
    const client = new SocketClient({ socketUrl: '', socketPath: '/socketio/socket.io' });
    expect(() => client.connect()).toThrow(SOCKET_URL_MISSING);
    expect(SOCKET_URL_MISSING).toBe('未配置 Socket 地址（VITE_SOCKET_URL）');
  });
});
