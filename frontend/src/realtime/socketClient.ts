// The page's one real-time channel: a socket.io connection to the platform's namespace that logs
// the session in after every (re)connection, turns each pushed "message" into a `SocketEnvelope`
// and hands it to every listener, and announces its connection state.
import { io, type ManagerOptions, type Socket, type SocketOptions } from 'socket.io-client';
import type { DeviceData } from '@/api/deviceData';
import { createLogger } from '@/lib/logger';
import { createDropReporter, type DropReporter } from './dropReporter';
import { HandlerSet, runIsolated, type SocketHandler } from './handlerSet';
import { isPush } from './pushCatalogue';
import { reconnectDelay } from './reconnectDelay';
import { parseSocketEnvelope, type SocketAckCallback, type SocketEnvelope } from './socketEnvelope';

export const SOCKET_MESSAGE = 'socket:message';
export const SOCKET_FORCE_OFFLINE = 'socket:force-offline';
export const SOCKET_URL_MISSING = '未配置 Socket 地址（VITE_SOCKET_URL）';
/** The reason socket.io gives when the server ended the namespace; the library does not retry it. */
export const SERVER_DISCONNECT = 'io server disconnect';
const LOCAL_EVENTS = new Set([SOCKET_MESSAGE, SOCKET_FORCE_OFFLINE]);

export type ConnectionState =
  'disconnected' | 'connecting' | 'connected' | 'reconnecting' | 'error';

export interface ConnectionStateChange {
  current: ConnectionState;
  previous: ConnectionState;
  reason?: string;
  attempt?: number;
}

export type ConnectionStateListener = (change: ConnectionStateChange) => void;
export type EnvelopeHandler = (envelope: SocketEnvelope) => unknown;

export interface SocketAuth {
  /** The account's online id, else its id. */
  key: string;
  appToken: string;
  tokenId: string;
  deviceData: DeviceData;
}

export interface ConnectOptions {
  auth?: SocketAuth;
  forceNew?: boolean;
}

export interface AuthenticatedOptions {
  auth: SocketAuth;
  tenantId: string;
  forceNew: boolean;
}

export interface ReconnectTimings {
  reconnectionDelay: number;
  reconnectionDelayMax: number;
  reconnectionAttempts: number;
  randomizationFactor: number;
  timeout: number;
}

/** The page's timings: 5 s doubling to 30 s with ±50 % spread, 10 attempts, 30 s connect time-out. */
export const PAGE_RECONNECT_TIMINGS: ReconnectTimings = {
  reconnectionDelay: 5000,
  reconnectionDelayMax: 30000,
  reconnectionAttempts: 10,
  randomizationFactor: 0.5,
  timeout: 30000,
};

export interface SocketClientOptions {
  socketUrl: string;
  socketPath: string;
  timings?: Partial<ReconnectTimings>;
  dropReporter?: DropReporter;
}

function errorReason(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  if (error === null || error === undefined) return fallback;
  if (typeof error === 'object') {
    try {
      return JSON.stringify(error) ?? fallback;
    } catch {
      return fallback;
    }
  }
  return String(error);
}

export class SocketClient {
  private socket: Socket | null = null;
  private unbindSocket: (() => void) | null = null;
  private state: ConnectionState = 'disconnected';
  private lastAuthenticated: AuthenticatedOptions | null = null;
  private readonly stateListeners = new Set<ConnectionStateListener>();
  private readonly log = createLogger('Socket');
  private readonly handlers = new HandlerSet(this.log);
  private readonly timings: ReconnectTimings;
  private readonly drops: DropReporter;
  // the reconnection after a server-side disconnect, which the library leaves to us
  private serverRetry: ReturnType<typeof setTimeout> | null = null;
  private serverRetryAttempts = 0;
  private connectedAt = 0;

  constructor(private readonly options: SocketClientOptions) {
    this.timings = { ...PAGE_RECONNECT_TIMINGS, ...options.timings };
    this.drops = options.dropReporter ?? createDropReporter(this.log);
  }

  getConnectionState(): ConnectionState {
    return this.state;
  }

  subscribeConnectionState(listener: ConnectionStateListener): () => void {
    this.stateListeners.add(listener);
    return () => {
      this.stateListeners.delete(listener);
    };
  }

  getLastAuthenticatedOptions(): AuthenticatedOptions | null {
    return this.lastAuthenticated;
  }

  /** Throws `SOCKET_URL_MISSING` when the build has no socket URL. */
  connect(options: ConnectOptions = {}): void {
    if (this.socket && !options.forceNew) return;
    if (!this.options.socketUrl) throw new Error(SOCKET_URL_MISSING);
    this.cancelServerRetry();
    if (this.socket) this.dropSocket();
    const socketOptions: Partial<ManagerOptions & SocketOptions> = {
      path: this.options.socketPath,
      transports: ['websocket', 'polling'],
      reconnection: true,
      ...this.timings,
      forceNew: options.forceNew ?? false,
    };
    if (options.auth) {
      const { key, deviceData } = options.auth;
      socketOptions.query = {
        args: JSON.stringify({ key, appToken: '', enableAck: true }),
        deviceData: JSON.stringify(deviceData),
      };
    }
    const socket = io(this.options.socketUrl, socketOptions);
    this.socket = socket;
    this.setState(this.state === 'reconnecting' ? 'reconnecting' : 'connecting');
    this.unbindSocket = this.bindStateEvents(socket);
    socket.on('message', (payload: unknown, callback?: SocketAckCallback) =>
      this.onMessage(payload, callback),
    );
    for (const [event, isolated] of this.handlers.entries()) {
      if (!LOCAL_EVENTS.has(event)) socket.on(event, isolated);
    }
  }

  connectAuthenticated(auth: SocketAuth, tenantId: string, forceNew = true): void {
    this.lastAuthenticated = { auth, tenantId, forceNew };
    this.connect({ auth, forceNew });
    this.emitLogin();
  }

  manualReconnect(): void {
    const last = this.lastAuthenticated;
    if (!last || this.state === 'connecting' || this.state === 'reconnecting') return;
    this.serverRetryAttempts = 0;
    this.setState('reconnecting');
    this.connectAuthenticated(last.auth, last.tenantId, true);
  }

  disconnect(): void {
    this.cancelServerRetry();
    this.serverRetryAttempts = 0;
    if (this.socket) this.dropSocket();
    this.setState('disconnected');
  }

  on(event: typeof SOCKET_MESSAGE | typeof SOCKET_FORCE_OFFLINE, handler: EnvelopeHandler): void;
  on(event: string, handler: SocketHandler): void;
  on(event: string, handler: SocketHandler | EnvelopeHandler): void {
    const isolated = this.handlers.add(event, handler as SocketHandler);
    if (this.socket && !LOCAL_EVENTS.has(event)) {
      this.socket.off(event, isolated);
      this.socket.on(event, isolated);
    }
  }

  off(event: typeof SOCKET_MESSAGE | typeof SOCKET_FORCE_OFFLINE, handler: EnvelopeHandler): void;
  off(event: string, handler: SocketHandler): void;
  off(event: string, handler: SocketHandler | EnvelopeHandler): void {
    const isolated = this.handlers.remove(event, handler as SocketHandler);
    if (isolated && this.socket) this.socket.off(event, isolated);
  }

  emit(event: string, ...args: unknown[]): void {
    this.socket?.emit(event, ...args);
  }

  /** Delivers an envelope to the message handlers (and the force-offline handlers when it is one). */
  replayEnvelope(envelope: SocketEnvelope): void {
    this.handlers.dispatch(SOCKET_MESSAGE, envelope);
    if (isPush('forceOffline', envelope)) this.handlers.dispatch(SOCKET_FORCE_OFFLINE, envelope);
  }

  private onMessage(payload: unknown, callback?: SocketAckCallback): void {
    const parsed = parseSocketEnvelope(payload, callback);
    if (!parsed.ok) {
      this.drops.report(parsed.reason, payload);
      return;
    }
    this.replayEnvelope(parsed.envelope);
  }

  private emitLogin(): void {
    const last = this.lastAuthenticated;
    if (!last) return;
    this.emit('auth:login', {
      tokenId: last.auth.tokenId,
      tenantId: last.tenantId,
      deviceId: last.auth.deviceData.uniqueId,
    });
  }

  /** Binds the state events of a new socket and its manager; answers the unbinding. */
  private bindStateEvents(socket: Socket): () => void {
    const manager = socket.io;
    const onAttempt = (attempt: number) => this.setState('reconnecting', { attempt });
    const onReconnect = () => {
      this.setState('connected');
      this.emitLogin();
    };
    const onFailed = () => this.setState('error', { reason: 'reconnect_failed' });
    const onError = (error: unknown) =>
      this.setState('error', { reason: errorReason(error, 'reconnect_error') });
    socket.on('connect', () => {
      this.connectedAt = Date.now();
      this.setState('connected');
    });
    socket.on('disconnect', (reason: string) => {
      this.setState('disconnected', { reason });
      if (reason === SERVER_DISCONNECT) this.scheduleServerRetry();
    });
    socket.on('connect_error', (error: unknown) =>
      this.setState('error', { reason: errorReason(error, 'connect_error') }),
    );
    socket.on('auth:error', (value: unknown) =>
      this.setState('error', { reason: errorReason(value, 'auth:error') }),
    );
    manager.on('reconnect_attempt', onAttempt);
    manager.on('reconnect', onReconnect);
    manager.on('reconnect_failed', onFailed);
    manager.on('reconnect_error', onError);
    return () => {
      socket.removeAllListeners();
      manager.off('reconnect_attempt', onAttempt);
      manager.off('reconnect', onReconnect);
      manager.off('reconnect_failed', onFailed);
      manager.off('reconnect_error', onError);
    };
  }

  /**
   * The server ended the namespace: socket.io does not reconnect that by itself, so the client
   * does, with the library's own timings (first delay doubling to the maximum, the same number of
   * attempts). A connection that lasted the maximum delay starts the count again.
   */
  private scheduleServerRetry(): void {
    const last = this.lastAuthenticated;
    if (!last) return;
    this.cancelServerRetry();
    if (Date.now() - this.connectedAt >= this.timings.reconnectionDelayMax) {
      this.serverRetryAttempts = 0;
    }
    const attempt = ++this.serverRetryAttempts;
    if (attempt > this.timings.reconnectionAttempts) {
      this.log.warn('server ended the channel; no attempts left', { attempts: attempt - 1 });
      this.setState('error', { reason: 'reconnect_failed' });
      return;
    }
    const delay = reconnectDelay(attempt, this.timings);
    this.log.info('server ended the channel; reconnecting', { attempt, delay });
    this.serverRetry = setTimeout(() => {
      this.serverRetry = null;
      this.setState('reconnecting', { attempt });
      this.connectAuthenticated(last.auth, last.tenantId, true);
    }, delay);
  }

  private cancelServerRetry(): void {
    if (this.serverRetry !== null) clearTimeout(this.serverRetry);
    this.serverRetry = null;
  }

  private dropSocket(): void {
    const socket = this.socket;
    if (!socket) return;
    // Closing a connected socket announces its own "disconnect" before the listeners go.
    socket.disconnect();
    this.unbindSocket?.();
    this.unbindSocket = null;
    this.socket = null;
  }

  private setState(next: ConnectionState, extra: { reason?: string; attempt?: number } = {}): void {
    if (next === this.state) return;
    const change: ConnectionStateChange = { current: next, previous: this.state, ...extra };
    this.state = next;
    for (const listener of [...this.stateListeners]) {
      runIsolated(this.log, 'connection-state', listener as SocketHandler, [change]);
    }
  }
}
