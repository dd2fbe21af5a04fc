// The mini-app adapter, injected at document start into every frame of every web view. Where it
// activates it gives the page `LumoAPI`, the host object the mini-app SDK calls. Each method is
// one request to the host (a method name and its parameters); the answer comes back as the
// method's result or as a local event. A framed page talks to its parent window through window
// messages; a top-level page that opted in through "__lumo_pexo_bridge=1" calls the plugin
// command "plugin:pexo-bridge|request". Everything else only gets the diagnostics record.
// Self-contained on purpose: it loads nothing and leaves nothing behind but its window properties.

type Json = unknown;
type Handler = (context: undefined, payload: Json) => void;
type Invoke = (cmd: string, args: Record<string, Json>) => Promise<Json>;

interface ListenerEntry {
  handler: Handler;
  once: boolean;
}

interface PendingEntry {
  resolve: (value: Json) => void;
  reject: (error: Error) => void;
  // Native transport only: when the adapter answers the request itself, and how.
  deadline?: number;
  expire?: () => void;
}

interface Diagnostics {
  phase: string;
  hasPublicApi: boolean;
  hasIpc: boolean;
  hasInvoke: boolean;
  hasTransformCallback: boolean;
  lastError: string | null;
  updatedAt: number;
}

interface BridgeRequest {
  __lumoPexoBridge: true;
  type: 'request';
  callbackId: string;
  method: string;
  params?: Json;
}

interface AnswerRecord {
  code: string;
  msg?: string;
}

interface InvokeHolder {
  invoke?: unknown;
  transformCallback?: unknown;
}

interface InvokeApi {
  invoke: Invoke;
}

interface BridgeWindow extends Window {
  LumoAPI?: unknown;
  __LUMO_PEXO_BRIDGE_DIAGNOSTICS__?: Diagnostics;
  __LUMO__?: InvokeHolder;
  __LUMO_IPC__?: InvokeHolder;
}

const OPT_IN_PARAMETER = '__lumo_pexo_bridge';
const NATIVE_TIMEOUT_MS = 15000;
const DEFAULT_CALLBACK_PREFIX = 'pexo';
const MARKER = '__lumoPexoBridge';
const REQUEST_COMMAND = 'plugin:pexo-bridge|request';
const EDITABLE = 'input, textarea, [contenteditable="true"], [role="textbox"]';

const TEXT_RUNTIME_UNAVAILABLE = 'Lumo runtime is unavailable';
const TEXT_INVOKE_API_UNAVAILABLE = 'Lumo invoke interface is unavailable';
const TEXT_NATIVE_UNAVAILABLE = 'PEXO native bridge is unavailable';
const TEXT_INVOKE_UNAVAILABLE = 'PEXO native bridge invoke interface is unavailable';
const TEXT_NATIVE_FAILED = 'PEXO native bridge request failed';

function activate(win: BridgeWindow): void {
  if (win.LumoAPI) return;

  const listeners = new Map<string, ListenerEntry[]>();
  const pending = new Map<string, PendingEntry>();
  let sequence = 0;
  let nativeReady = false;

  const publicApi = win.__LUMO__;
  const ipc = win.__LUMO_IPC__;
  const diagnostics: Diagnostics = {
    phase: 'injected',
    hasPublicApi: !!publicApi,
    hasIpc: !!ipc,
    hasInvoke: !!ipc && typeof ipc.invoke === 'function',
    hasTransformCallback: !!ipc && typeof ipc.transformCallback === 'function',
    lastError: null,
    updatedAt: Date.now(),
  };
  win.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__ = diagnostics;

  const errorText = (error: unknown): string => {
    if (error !== null && typeof error === 'object' && typeof (error as Error).message === 'string') {
      return (error as Error).message;
    }
    return String(error);
  };
  const messageOf = (error: unknown): string =>
    error !== null && typeof error === 'object' && typeof (error as Error).message === 'string'
      ? (error as Error).message
      : '';
  const update = (phase: string, error?: unknown): void => {
    diagnostics.phase = phase;
    diagnostics.lastError = error === undefined || error === null ? null : errorText(error);
    diagnostics.updatedAt = Date.now();
  };

  const useParent = !!win.parent && win.parent !== win && typeof win.parent.postMessage === 'function';

  let optedIn = false;
  try {
    optedIn = new URL(win.location.href).searchParams.get(OPT_IN_PARAMETER) === '1';
  } catch {
    optedIn = false;
  }

  // Taking an entry removes it, so it settles at most once; its deadline goes with it.
  const take = (callbackId: string): PendingEntry | undefined => {
    const entry = pending.get(callbackId);
    if (!entry) return undefined;
    pending.delete(callbackId);
    return entry;
  };

  // One timer serves the deadlines of every native request: it is set for the earliest one and,
  // when it fires, answers the requests whose time is up and is set again for the next. A request
  // answered in time leaves it alone, so no request sets or clears a timer of its own.
  const monotonic = typeof performance !== 'undefined' ? performance : undefined;
  const clock = monotonic ? () => monotonic.now() : () => Date.now();
  let deadlineTimer: ReturnType<typeof setTimeout> | undefined;
  let timerDue = Infinity;
  const armDeadlineTimer = (due: number): void => {
    if (deadlineTimer !== undefined && timerDue <= due) return;
    if (deadlineTimer !== undefined) clearTimeout(deadlineTimer);
    timerDue = due;
    deadlineTimer = setTimeout(expireDue, Math.max(0, due - clock()));
  };
  const expireDue = (): void => {
    deadlineTimer = undefined;
    timerDue = Infinity;
    const now = clock();
    const due: PendingEntry[] = [];
    let next = Infinity;
    pending.forEach((entry) => {
      if (entry.deadline === undefined) return;
      if (entry.deadline <= now) due.push(entry);
      else next = Math.min(next, entry.deadline);
    });
    for (const entry of due) entry.expire?.();
    if (next !== Infinity) armDeadlineTimer(next);
  };

  // The object whose invoke function the native transport calls (as a method of that object).
  const findInvoke = (): InvokeApi | null => {
    const api = win.__LUMO__;
    if (api && typeof api.invoke === 'function') return api as InvokeApi;
    const internal = win.__LUMO_IPC__;
    if (internal && typeof internal.invoke === 'function') return internal as InvokeApi;
    return null;
  };

  const nativeTransportReady = (): boolean => {
    if (!win.__LUMO__ && !win.__LUMO_IPC__) {
      update('transport-runtime-unavailable', TEXT_RUNTIME_UNAVAILABLE);
      return false;
    }
    if (nativeReady) return true;
    if (!findInvoke()) {
      update('transport-api-unavailable', TEXT_INVOKE_API_UNAVAILABLE);
      return false;
    }
    nativeReady = true;
    update('transport-ready');
    return true;
  };

  const sendParent = (record: BridgeRequest): Promise<Json> =>
    new Promise<Json>((resolve, reject) => {
      // A frame taken out of its page has no parent any more.
      const parent = win.parent;
      if (!parent || parent === win || typeof parent.postMessage !== 'function') {
        resolve({ code: 'Pexo.BridgeUnavailable', msg: 'parent window unavailable' });
        return;
      }
      pending.set(record.callbackId, { resolve, reject });
      try {
        parent.postMessage(record, '*');
      } catch (error) {
        take(record.callbackId);
        reject(error as Error);
      }
    });

  const sendNative = (record: BridgeRequest): Promise<Json> =>
    new Promise<Json>((resolve, reject) => {
      if (!nativeTransportReady()) {
        resolve({ code: 'Pexo.BridgeUnavailable', msg: diagnostics.lastError || TEXT_NATIVE_UNAVAILABLE });
        return;
      }
      const api = findInvoke();
      if (!api) {
        resolve({ code: 'Pexo.BridgeUnavailable', msg: TEXT_INVOKE_UNAVAILABLE });
        return;
      }
      const { callbackId, method } = record;
      const timeoutText = `PEXO bridge request timed out: ${method}`;
      const deadline = clock() + NATIVE_TIMEOUT_MS;
      const expire = (): void => {
        if (!take(callbackId)) return;
        update('request-timeout', timeoutText);
        resolve({ code: 'Pexo.RequestTimeout', msg: timeoutText });
      };
      pending.set(callbackId, { resolve, reject, deadline, expire });
      armDeadlineTimer(deadline);
      update('request-awaiting-response');
      // A later microtask: the entry and its deadline exist before the call starts.
      Promise.resolve()
        .then(() => api.invoke(REQUEST_COMMAND, { payload: record }))
        .then(
          (result) => {
            if (!take(callbackId)) return;
            const answer = result as AnswerRecord | null;
            if (answer !== null && typeof answer === 'object' && answer.code === 'Pexo.RequestTimeout') {
              update('request-timeout', typeof answer.msg === 'string' && answer.msg ? answer.msg : timeoutText);
            } else {
              update('response-received');
            }
            resolve(result);
          },
          (error: unknown) => {
            const entry = take(callbackId);
            update('request-invoke-failed', error);
            if (entry) resolve({ code: 'Pexo.BridgeUnavailable', msg: messageOf(error) || TEXT_NATIVE_FAILED });
          },
        );
    });

  const nextCallbackId = (method: string): string => {
    sequence += 1;
    return `${method || DEFAULT_CALLBACK_PREFIX}-${Date.now()}-${sequence}`;
  };

  const hasId = (callbackId: unknown): boolean => callbackId !== undefined && callbackId !== null && String(callbackId) !== '';

  // A caller's callback id that is still pending is answered at once; the earlier request keeps
  // its entry.
  const request = (method: string, params?: Json, callbackId?: unknown): Promise<Json> => {
    const id = hasId(callbackId) ? String(callbackId) : nextCallbackId(method);
    if (pending.has(id)) {
      return Promise.resolve({ code: 'Pexo.RequestFailed', msg: `PEXO bridge callback id is already pending: ${id}` });
    }
    const record: BridgeRequest = { [MARKER]: true, type: 'request', callbackId: id, method } as BridgeRequest;
    if (params !== undefined) record.params = params;
    return useParent ? sendParent(record) : sendNative(record);
  };

  const deliver = (eventName: string, payload: Json): void => {
    const entries = listeners.get(eventName);
    if (!entries || entries.length === 0) return;
    for (const entry of [...entries]) {
      if (entry.once) {
        const index = entries.indexOf(entry);
        if (index >= 0) entries.splice(index, 1);
      }
      try {
        entry.handler(undefined, payload);
      } catch {
        // A failing handler does not stop the next one.
      }
    }
    if (entries.length === 0 && listeners.get(eventName) === entries) listeners.delete(eventName);
  };

  const addListener = (eventName: unknown, handler: unknown, once: boolean): void => {
    if (typeof handler !== 'function') return;
    const name = String(eventName);
    const entries = listeners.get(name) ?? [];
    entries.push({ handler: handler as Handler, once });
    listeners.set(name, entries);
  };

  const failedRecord = (method: string, error: unknown): AnswerRecord => ({
    code: 'Pexo.RequestFailed',
    msg: messageOf(error) || `${method} request failed`,
  });

  // "returned, failures mapped"
  const returned = (method: string, params?: Json): Promise<Json> =>
    request(method, params).catch((error: unknown) => failedRecord(method, error));

  // "event E": the answer, or the failure record, goes to the listeners of `eventName`.
  const toEvent = (eventName: string, method: string, params: Json, callbackId?: unknown): void => {
    if (hasId(callbackId) && pending.has(String(callbackId))) {
      // The earlier caller's listener receives its own answer.
      console.warn(`[pexo-bridge] callback id is already pending: ${String(callbackId)} (${method})`);
      return;
    }
    request(method, params, callbackId).then(
      (answer) => deliver(eventName, answer),
      (error: unknown) => deliver(eventName, failedRecord(method, error)),
    );
  };

  const suffix = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

  const rejectAll = (): void => {
    for (const callbackId of [...pending.keys()]) {
      take(callbackId)?.reject(new Error('Pexo.BridgeDestroyed'));
    }
    listeners.clear();
  };

  const onMessage = (event: MessageEvent): void => {
    if (event.source !== win.parent) return;
    const data = event.data as Record<string, unknown> | null;
    if (data === null || typeof data !== 'object' || data[MARKER] !== true) return;
    if (data.type === 'response') {
      const callbackId = data.callbackId;
      if (typeof callbackId === 'string') take(callbackId)?.resolve(data.response);
    } else if (data.type === 'event') {
      if (typeof data.eventName === 'string' && data.eventName !== '') deliver(data.eventName, data.payload);
    } else if (data.type === 'destroy') {
      rejectAll();
    }
  };

  const classifyShortcut = (event: KeyboardEvent): string | null => {
    const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
    const command = event.ctrlKey || event.metaKey;
    if (event.key === 'F12' || (command && event.shiftKey && key === 'i')) return 'devtools';
    const target = event.target as Element | null;
    const editable = !!target && typeof target.closest === 'function' && target.closest(EDITABLE) !== null;
    if (editable || !command || event.altKey || event.shiftKey) return null;
    if (key === 'k') return 'search';
    if (event.key === ',' || event.code === 'Comma') return 'quick-settings';
    return null;
  };

  const protocol = win.location.protocol;
  if (!useParent && (protocol === 'http:' || protocol === 'https:') && optedIn) {
    win.addEventListener('contextmenu', (event) => event.preventDefault(), true);
    win.addEventListener(
      'keydown',
      (event) => {
        const shortcut = classifyShortcut(event);
        if (!shortcut) return;
        event.preventDefault();
        request('__lumoHostShortcut', { shortcut, metaKey: event.metaKey, ctrlKey: event.ctrlKey }).catch(() => {});
      },
      true,
    );
  }

  if (!useParent && !optedIn) return;

  win.addEventListener('message', onMessage);

  win.LumoAPI = {
    listen: (eventName: unknown, handler: unknown): void => addListener(eventName, handler, false),
    listenonce: (eventName: unknown, handler: unknown): void => addListener(eventName, handler, true),
    removeAllListen: (): void => listeners.clear(),
    request: (method: unknown, params?: Json, callbackId?: unknown): Promise<Json> =>
      request(String(method ?? ''), params, callbackId),
    getBridgeDiagnostics: () => ({ ...diagnostics, pendingRequestCount: pending.size }),
    destroy: (): void => {
      win.removeEventListener('message', onMessage);
      rejectAll();
    },
    init: (payload: Json): void => {
      request('init', payload).then(
        (answer) => deliver('initLApp', answer),
        (error: unknown) => deliver('initLApp', { code: 'Pexo.InitFailed', msg: messageOf(error) || 'init request failed' }),
      );
    },
    getPexoItem: (pexoId: Json, callbackId: unknown): void =>
      toEvent(`getPexoItem${suffix(callbackId)}`, 'getPexoItem', { pexoId }, callbackId),
    getAvatar: (openId: Json, scopeId?: Json): void =>
      toEvent(`getAvatar${suffix(openId)}${suffix(scopeId)}`, 'getAvatar', { openId, scopeId: scopeId ?? '' }),
    getUser: (openId: Json, scopeId?: Json): void =>
      toEvent(`getUser${suffix(openId)}${suffix(scopeId)}`, 'getUser', { openId, scopeId: scopeId ?? '' }),
    changePexoTitle: (title: Json): Promise<Json> => returned('changePexoTitle', { title }),
    changePexoTilte: (title: Json): Promise<Json> => returned('changePexoTilte', { title }),
    sendMessage: (msg: Json, type: Json): Promise<Json> => returned('sendMessage', { msg, type }),
    selectMessage: (msg: Json): Promise<Json> => returned('selectMessage', { msg }),
    sendState: (value: Json): Promise<Json> => returned('sendPexoState', { value }),
    sendNumber: (value: Json): Promise<Json> => returned('sendPexoStateNumber', { value }),
    getRoomStatus: (roomId?: Json): void =>
      toEvent(`getRoomStatus${suffix(roomId)}`, 'getRoomStatus', { roomId: roomId ?? '' }),
    scanCode: (callbackId: unknown): void => toEvent(`scanCode${suffix(callbackId)}`, 'scanCode', {}, callbackId),
    getCurrentPosition: (callbackId: unknown): void =>
      toEvent(`getCurrentPosition${suffix(callbackId)}`, 'getCurrentPosition', {}, callbackId),
    openWindow: (params: Json): Promise<Json> => returned('openWindow', params),
    shareTargetPicker: (templateObj: Json, options: Json, callbackId: unknown): void =>
      toEvent(`shareTargetPicker${suffix(callbackId)}`, 'shareTargetPicker', { templateObj, options }, callbackId),
    shareMessage: (payload: Json, callbackId: unknown): void =>
      toEvent(`shareMessage${suffix(callbackId)}`, 'shareMessage', { payload }, callbackId),
    openRoom: (roomId: Json, callbackId: unknown): void =>
      toEvent(`openRoom${suffix(callbackId)}`, 'openRoom', { roomId }, callbackId),
    openUserRoom: (openId: Json, callbackId: unknown): void =>
      toEvent(`openUserRoom${suffix(callbackId)}`, 'openUserRoom', { openId }, callbackId),
    getUserRooms: (openId: Json, callbackId: unknown): void =>
      toEvent(`getUserRooms${suffix(callbackId)}`, 'getUserRooms', { openId }, callbackId),
    openContactChat: (serviceNumberId: Json, openId?: Json): Promise<Json> =>
      openId === undefined || openId === null || String(openId).trim() === ''
        ? returned('openBossContactChat', { openId: serviceNumberId })
        : returned('openContactChat', { serviceNumberId, openId }),
    closePexo: (): Promise<Json> => request('closePexo'),
    openDevTools: (): Promise<Json> => request('openDevTools').catch((): AnswerRecord => ({ code: 'Pexo.NotSupport' })),
  };
}

try {
  activate(window as BridgeWindow);
} catch {
  // The adapter never disturbs the page it runs in.
}
