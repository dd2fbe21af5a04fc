// The mini-app adapter script (scripts/pexoLegacyBridgeAdapter.ts), compiled for the same target
// as the shell's bundle and run at document start in a fresh document of its own.
import { JSDOM } from 'jsdom';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import ts from 'typescript';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const adapterSource = resolve(process.cwd(), '../scripts/pexoLegacyBridgeAdapter.ts');
const adapterCode = ts.transpileModule(readFileSync(adapterSource, 'utf8'), {
  compilerOptions: { target: ts.ScriptTarget.ES2019, module: ts.ModuleKind.None },
}).outputText;

type Json = unknown;
type Invoke = (cmd: string, args: { payload: Record<string, Json> }) => Promise<Json>;
type BridgeApi = Record<string, (...args: Json[]) => Json>;
interface PageWindow extends Window, Pick<typeof globalThis, 'KeyboardEvent' | 'MouseEvent' | 'MessageEvent'> {
  LumoAPI?: BridgeApi;
  __LUMO_PEXO_BRIDGE_DIAGNOSTICS__?: Record<string, Json>;
  __LUMO__?: { invoke?: Invoke };
  __LUMO_IPC__?: { invoke?: Invoke };
}

function inject(win: Window): PageWindow {
  new Function('window', adapterCode)(win);
  return win as PageWindow;
}

// A top-level document at `url`, with the framework's page objects when `invoke` is given.
function topLevel(url: string, invoke?: Invoke): PageWindow {
  const dom = new JSDOM('<!doctype html><body><input id="field"><div id="plain"></div></body>', { url });
  const win = dom.window as unknown as PageWindow;
  if (invoke) {
    win.__LUMO__ = { invoke };
    win.__LUMO_IPC__ = { invoke };
  }
  return inject(win);
}

// A page framed in a host page; `posted` collects what it sends to its parent, or each post
// fails with `postError`.
function framed(postError?: Error): { win: PageWindow; host: Window; posted: Record<string, Json>[] } {
  const dom = new JSDOM('<!doctype html><body><iframe></iframe></body>', { url: 'app://localhost/index.html' });
  const host = dom.window as unknown as Window;
  const posted: Record<string, Json>[] = [];
  host.postMessage = ((message: Record<string, Json>) => {
    if (postError) throw postError;
    posted.push(message);
  }) as Window['postMessage'];
  const frame = host.document.querySelector('iframe')!.contentWindow as Window;
  return { win: inject(frame), host, posted };
}

function message(win: Window, data: Json, source: Window | null = win.parent): void {
  const init = { data, source } as MessageEventInit;
  win.dispatchEvent(new (win as unknown as typeof globalThis).MessageEvent('message', init));
}

const MINI_URL = 'http://127.0.0.1:4100/mini.html?__lumo_pexo_bridge=1';

// The host side of the native transport: each call is recorded and answered by `answer`.
function nativeHost(answer: (payload: Record<string, Json>) => Promise<Json> = async (p) => ({ code: 'Pexo.OK', data: p.method })) {
  const calls: { cmd: string; payload: Record<string, Json> }[] = [];
  const invoke: Invoke = (cmd, args) => {
    calls.push({ cmd, payload: args.payload });
    return answer(args.payload);
  };
  return { calls, invoke };
}

async function settle(): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-01-02T03:04:05Z'));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('activation', () => {
  it('leaves a page that has its own LumoAPI alone, diagnostics included', () => {
    const dom = new JSDOM('<!doctype html>', { url: MINI_URL });
    const win = dom.window as unknown as PageWindow;
    const own = { own: true } as unknown as BridgeApi;
    win.LumoAPI = own;
    inject(win);
    expect(win.LumoAPI).toBe(own);
    expect(win.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__).toBeUndefined();
  });

  it('gives the main page diagnostics only', () => {
    const { invoke } = nativeHost();
    const win = topLevel('app://localhost/index.html', invoke);
    expect(win.LumoAPI).toBeUndefined();
    expect(win.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__).toEqual({
      phase: 'injected',
      hasPublicApi: true,
      hasIpc: true,
      hasInvoke: true,
      hasTransformCallback: false,
      lastError: null,
      updatedAt: Date.now(),
    });
  });

  it('activates a framed page with the parent transport, whatever its URL', async () => {
    const { win, host, posted } = framed();
    const answer = win.LumoAPI!.request('getUser', { openId: 'o1' }) as Promise<Json>;
    await settle();
    expect(posted).toEqual([
      { __lumoPexoBridge: true, type: 'request', callbackId: `getUser-${Date.now()}-1`, method: 'getUser', params: { openId: 'o1' } },
    ]);
    message(win, { __lumoPexoBridge: true, type: 'response', callbackId: posted[0].callbackId, response: { code: 'Pexo.OK' } }, host);
    await expect(answer).resolves.toEqual({ code: 'Pexo.OK' });
  });

  it('activates an opted-in remote page with the native transport and the shortcut guard', async () => {
    const host = nativeHost();
    const win = topLevel(MINI_URL, host.invoke);
    expect(win.LumoAPI).toBeDefined();
    const field = win.document.getElementById('field')!;
    const plain = win.document.getElementById('plain')!;
    const press = (target: Element, init: KeyboardEventInit) => {
      const event = new win.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(press(plain, { key: 'F12' })).toBe(true);
    expect(press(field, { key: 'k', metaKey: true })).toBe(false);
    expect(press(plain, { key: 'k', metaKey: true })).toBe(true);
    expect(press(field, { key: 'I', ctrlKey: true, shiftKey: true })).toBe(true);
    expect(press(plain, { key: 'k', metaKey: true, altKey: true })).toBe(false);
    expect(press(plain, { key: '，', code: 'Comma', ctrlKey: true })).toBe(true);
    expect(press(plain, { key: 'a', metaKey: true })).toBe(false);
    const menu = new win.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    plain.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    await settle();
    expect(host.calls.map((c) => [c.cmd, c.payload.method, c.payload.params])).toEqual([
      ['plugin:pexo-bridge|request', '__lumoHostShortcut', { shortcut: 'devtools', metaKey: false, ctrlKey: false }],
      ['plugin:pexo-bridge|request', '__lumoHostShortcut', { shortcut: 'search', metaKey: true, ctrlKey: false }],
      ['plugin:pexo-bridge|request', '__lumoHostShortcut', { shortcut: 'devtools', metaKey: false, ctrlKey: true }],
      ['plugin:pexo-bridge|request', '__lumoHostShortcut', { shortcut: 'quick-settings', metaKey: false, ctrlKey: true }],
    ]);
  });

  it('gives an opted-in page that is not served over http no shortcut guard', () => {
    const win = topLevel('app://localhost/mini.html?__lumo_pexo_bridge=1', nativeHost().invoke);
    expect(win.LumoAPI).toBeDefined();
    const event = new win.KeyboardEvent('keydown', { key: 'F12', bubbles: true, cancelable: true });
    win.document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('host object members', () => {
  // member call -> the request it sends, where its answer goes ("returned" or an event name)
  // and the caller's callback id when the request uses it (else the adapter makes one).
  const cases: [string, Json[], string, Json, string, string | null][] = [
    ['init', [{ appId: 'a' }], 'init', { appId: 'a' }, 'initLApp', null],
    ['getPexoItem', ['p1', 'cb1'], 'getPexoItem', { pexoId: 'p1' }, 'getPexoItemcb1', 'cb1'],
    ['getAvatar', ['o1', 's1'], 'getAvatar', { openId: 'o1', scopeId: 's1' }, 'getAvataro1s1', null],
    ['getUser', ['o1'], 'getUser', { openId: 'o1', scopeId: '' }, 'getUsero1', null],
    ['changePexoTitle', ['T'], 'changePexoTitle', { title: 'T' }, 'returned', null],
    ['changePexoTilte', ['T'], 'changePexoTilte', { title: 'T' }, 'returned', null],
    ['sendMessage', ['hi', 'text'], 'sendMessage', { msg: 'hi', type: 'text' }, 'returned', null],
    ['selectMessage', ['m'], 'selectMessage', { msg: 'm' }, 'returned', null],
    ['sendState', [1], 'sendPexoState', { value: 1 }, 'returned', null],
    ['sendNumber', [2], 'sendPexoStateNumber', { value: 2 }, 'returned', null],
    ['getRoomStatus', [], 'getRoomStatus', { roomId: '' }, 'getRoomStatus', null],
    ['scanCode', ['cb2'], 'scanCode', {}, 'scanCodecb2', 'cb2'],
    ['getCurrentPosition', ['cb3'], 'getCurrentPosition', {}, 'getCurrentPositioncb3', 'cb3'],
    ['openWindow', [{ url: 'u' }], 'openWindow', { url: 'u' }, 'returned', null],
    ['shareTargetPicker', [{ t: 1 }, { o: 2 }, 'cb4'], 'shareTargetPicker', { templateObj: { t: 1 }, options: { o: 2 } }, 'shareTargetPickercb4', 'cb4'],
    ['shareMessage', [{ p: 1 }, 'cb5'], 'shareMessage', { payload: { p: 1 } }, 'shareMessagecb5', 'cb5'],
    ['openRoom', ['r1', 'cb6'], 'openRoom', { roomId: 'r1' }, 'openRoomcb6', 'cb6'],
    ['openUserRoom', ['o1', 'cb7'], 'openUserRoom', { openId: 'o1' }, 'openUserRoomcb7', 'cb7'],
    ['getUserRooms', ['o1', 'cb8'], 'getUserRooms', { openId: 'o1' }, 'getUserRoomscb8', 'cb8'],
    ['openContactChat', ['sn1'], 'openBossContactChat', { openId: 'sn1' }, 'returned', null],
    ['openContactChat', ['sn1', '  '], 'openBossContactChat', { openId: 'sn1' }, 'returned', null],
    ['openContactChat', ['sn1', 'o1'], 'openContactChat', { serviceNumberId: 'sn1', openId: 'o1' }, 'returned', null],
    ['closePexo', [], 'closePexo', undefined, 'returned', null],
    ['openDevTools', [], 'openDevTools', undefined, 'returned', null],
  ];

  it.each(cases)('%s(%j) sends %s', async (member, args, method, params, delivery, callerId) => {
    const host = nativeHost();
    const win = topLevel(MINI_URL, host.invoke);
    const api = win.LumoAPI!;
    const seen: [Json, Json][] = [];
    if (delivery !== 'returned') api.listen(delivery, (context: Json, payload: Json) => seen.push([context, payload]));
    const result = api[member](...args);
    await settle();
    expect(host.calls).toHaveLength(1);
    const sent = host.calls[0].payload;
    expect(sent.method).toBe(method);
    expect('params' in sent ? sent.params : undefined).toEqual(params);
    expect(sent.__lumoPexoBridge).toBe(true);
    expect(sent.type).toBe('request');
    expect(sent.callbackId).toBe(callerId ?? `${method}-${Date.now()}-1`);
    if (delivery === 'returned') {
      await expect(result).resolves.toEqual({ code: 'Pexo.OK', data: method });
    } else {
      expect(result).toBeUndefined();
      expect(seen).toEqual([[undefined, { code: 'Pexo.OK', data: method }]]);
    }
  });

  it('maps rejections the way each member promises', async () => {
    const { win } = framed(new Error('params could not be cloned'));
    const api = win.LumoAPI!;
    const init: Json[] = [];
    const scanned: Json[] = [];
    api.listen('initLApp', (_: Json, p: Json) => init.push(p));
    api.listen('scanCodecb', (_: Json, p: Json) => scanned.push(p));
    api.init({});
    api.scanCode('cb');
    const title = api.changePexoTitle('T') as Promise<Json>;
    const devtools = api.openDevTools() as Promise<Json>;
    const close = api.closePexo() as Promise<Json>;
    const raw = api.request('x') as Promise<Json>;
    close.catch(() => {});
    raw.catch(() => {});
    await settle();
    expect(init).toEqual([{ code: 'Pexo.InitFailed', msg: 'params could not be cloned' }]);
    expect(scanned).toEqual([{ code: 'Pexo.RequestFailed', msg: 'params could not be cloned' }]);
    await expect(title).resolves.toEqual({ code: 'Pexo.RequestFailed', msg: 'params could not be cloned' });
    await expect(devtools).resolves.toEqual({ code: 'Pexo.NotSupport' });
    await expect(close).rejects.toThrow('params could not be cloned');
    await expect(raw).rejects.toThrow('params could not be cloned');
    expect(api.getBridgeDiagnostics()).toMatchObject({ pendingRequestCount: 0 });
  });

  it('answers a parent-less page with BridgeUnavailable', async () => {
    const { win } = framed();
    Object.defineProperty(win, 'parent', { value: win });
    await expect(win.LumoAPI!.request('getUser', {})).resolves.toEqual({ code: 'Pexo.BridgeUnavailable', msg: 'parent window unavailable' });
  });

  it('answers a caller id that is still pending at once and keeps the earlier request', async () => {
    const { win, host, posted } = framed();
    const api = win.LumoAPI!;
    const first = api.request('getUser', {}, 'same') as Promise<Json>;
    await expect(api.request('getUser', {}, 'same')).resolves.toEqual({
      code: 'Pexo.RequestFailed',
      msg: 'PEXO bridge callback id is already pending: same',
    });
    // Members answered through an event named after the id: the duplicate gets no event.
    const rooms: Json[] = [];
    api.listen('openRoomr', (_: Json, p: Json) => rooms.push(p));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    api.openRoom('room-1', 'r');
    api.openRoom('room-2', 'r');
    await settle();
    expect(posted.map((p) => [p.callbackId, p.params])).toEqual([
      ['same', {}],
      ['r', { roomId: 'room-1' }],
    ]);
    expect(warn).toHaveBeenCalledTimes(1);
    message(win, { __lumoPexoBridge: true, type: 'response', callbackId: 'r', response: 'room-1 answer' }, host);
    message(win, { __lumoPexoBridge: true, type: 'response', callbackId: 'same', response: 'first answer' }, host);
    await settle();
    expect(rooms).toEqual(['room-1 answer']);
    await expect(first).resolves.toBe('first answer');
  });
});

describe('native transport', () => {
  it('takes the plugin timeout answer as a timeout', async () => {
    const win = topLevel(MINI_URL, async () => ({ code: 'Pexo.RequestTimeout', msg: 'PEXO bridge request timed out: getUser' }));
    const answer = win.LumoAPI!.request('getUser', {}) as Promise<Json>;
    await settle();
    await expect(answer).resolves.toEqual({ code: 'Pexo.RequestTimeout', msg: 'PEXO bridge request timed out: getUser' });
    expect(win.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__).toMatchObject({ phase: 'request-timeout', lastError: 'PEXO bridge request timed out: getUser' });
  });

  it('turns a plugin rejection into BridgeUnavailable with the text in lastError', async () => {
    const win = topLevel(MINI_URL, () => Promise.reject('PEXO bridge request source is not allowed'));
    await expect(win.LumoAPI!.changePexoTitle('T')).resolves.toEqual({ code: 'Pexo.BridgeUnavailable', msg: 'PEXO native bridge request failed' });
    expect(win.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__).toMatchObject({
      phase: 'request-invoke-failed',
      lastError: 'PEXO bridge request source is not allowed',
    });
  });

  it('answers the timeout itself after 15000 ms and drops the late answer', async () => {
    let answerLate: (value: Json) => void = () => {};
    const win = topLevel(MINI_URL, () => new Promise((resolve) => (answerLate = resolve)));
    const api = win.LumoAPI!;
    let settled: Json = 'pending';
    void (api.request('getUser', {}) as Promise<Json>).then((v) => (settled = v));
    await settle();
    expect(api.getBridgeDiagnostics()).toMatchObject({ phase: 'request-awaiting-response', pendingRequestCount: 1 });
    await vi.advanceTimersByTimeAsync(14999);
    expect(settled).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toEqual({ code: 'Pexo.RequestTimeout', msg: 'PEXO bridge request timed out: getUser' });
    answerLate({ code: 'Pexo.OK' });
    await settle();
    expect(settled).toEqual({ code: 'Pexo.RequestTimeout', msg: 'PEXO bridge request timed out: getUser' });
    expect(api.getBridgeDiagnostics()).toMatchObject({ phase: 'request-timeout', pendingRequestCount: 0 });
  });

  it('gives every waiting request its own 15000 ms, whenever it was sent', async () => {
    // "quick" is answered at once; the others never are.
    const win = topLevel(MINI_URL, (_cmd, { payload }) => (payload.method === 'quick' ? Promise.resolve('answered') : new Promise(() => {})));
    const api = win.LumoAPI!;
    const settled: Record<string, Json> = {};
    const send = (method: string) => void (api.request(method, {}) as Promise<Json>).then((v) => (settled[method] = v));
    const timedOut = (method: string) => ({ code: 'Pexo.RequestTimeout', msg: `PEXO bridge request timed out: ${method}` });
    send('first');
    await vi.advanceTimersByTimeAsync(5000);
    send('second');
    await vi.advanceTimersByTimeAsync(1000);
    send('quick');
    await vi.advanceTimersByTimeAsync(8999);
    expect(settled).toEqual({ quick: 'answered' });
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toEqual({ quick: 'answered', first: timedOut('first') });
    await vi.advanceTimersByTimeAsync(4999);
    expect(settled.second).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(settled.second).toEqual(timedOut('second'));
    expect(api.getBridgeDiagnostics()).toMatchObject({ pendingRequestCount: 0 });
    // Sent once nothing waits any more.
    await vi.advanceTimersByTimeAsync(30000);
    send('later');
    await vi.advanceTimersByTimeAsync(14999);
    expect(settled.later).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(settled.later).toEqual(timedOut('later'));
  });

  it('reports a missing framework runtime or invoke function', async () => {
    const bare = topLevel(MINI_URL);
    await expect(bare.LumoAPI!.request('getUser', {})).resolves.toEqual({ code: 'Pexo.BridgeUnavailable', msg: 'Lumo runtime is unavailable' });
    expect(bare.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__!.phase).toBe('transport-runtime-unavailable');

    const dom = new JSDOM('<!doctype html>', { url: MINI_URL });
    const noInvoke = dom.window as unknown as PageWindow;
    noInvoke.__LUMO_IPC__ = {};
    inject(noInvoke);
    await expect(noInvoke.LumoAPI!.request('getUser', {})).resolves.toEqual({ code: 'Pexo.BridgeUnavailable', msg: 'Lumo invoke interface is unavailable' });
    expect(noInvoke.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__).toMatchObject({ phase: 'transport-api-unavailable', hasIpc: true, hasInvoke: false });
  });
});

describe('messages and events', () => {
  it('ignores foreign sources, unmarked messages and unknown ids', async () => {
    const { win, host, posted } = framed();
    const api = win.LumoAPI!;
    let settled: Json = 'pending';
    void (api.request('getUser', {}) as Promise<Json>).then((v) => (settled = v));
    await settle();
    const callbackId = posted[0].callbackId;
    const other = new JSDOM('<!doctype html>').window as unknown as Window;
    message(win, { __lumoPexoBridge: true, type: 'response', callbackId, response: 'from another frame' }, other);
    message(win, { __lumoPexoBridge: 'true', type: 'response', callbackId, response: 'unmarked' }, host);
    message(win, { __lumoPexoBridge: true, type: 'response', callbackId: 'unknown', response: 'unknown id' }, host);
    await settle();
    expect(settled).toBe('pending');
    expect(api.getBridgeDiagnostics()).toMatchObject({ pendingRequestCount: 1 });
    message(win, { __lumoPexoBridge: true, type: 'response', callbackId, response: 'host answer' }, host);
    await settle();
    expect(settled).toBe('host answer');
  });

  it('delivers local events in order, once-listeners once, past a failing handler', () => {
    const { win, host } = framed();
    const api = win.LumoAPI!;
    const seen: string[] = [];
    api.listen('ev', () => {
      seen.push('a');
      throw new Error('handler failed');
    });
    api.listenonce('ev', (_: Json, p: Json) => seen.push(`once:${String(p)}`));
    api.listen('ev', (_: Json, p: Json) => seen.push(`c:${String(p)}`));
    message(win, { __lumoPexoBridge: true, type: 'event', eventName: 'ev', payload: 1 }, host);
    message(win, { __lumoPexoBridge: true, type: 'event', eventName: 'ev', payload: 2 }, host);
    message(win, { __lumoPexoBridge: true, type: 'event', eventName: '', payload: 3 }, host);
    expect(seen).toEqual(['a', 'once:1', 'c:1', 'a', 'c:2']);
    api.removeAllListen();
    message(win, { __lumoPexoBridge: true, type: 'event', eventName: 'ev', payload: 4 }, host);
    expect(seen).toHaveLength(5);
  });

  it('destroy rejects what is pending, stops listening and keeps LumoAPI usable', async () => {
    const { win, host, posted } = framed();
    const api = win.LumoAPI!;
    const pending = api.request('getUser', {}) as Promise<Json>;
    const seen: Json[] = [];
    api.listen('ev', (_: Json, p: Json) => seen.push(p));
    await settle();
    api.destroy();
    await expect(pending).rejects.toThrow('Pexo.BridgeDestroyed');
    message(win, { __lumoPexoBridge: true, type: 'event', eventName: 'ev', payload: 1 }, host);
    expect(seen).toEqual([]);
    expect(api.getBridgeDiagnostics()).toMatchObject({ pendingRequestCount: 0 });
    // Later requests are still sent; their answers no longer arrive.
    void api.request('again', {});
    await settle();
    expect(posted.map((p) => p.method)).toEqual(['getUser', 'again']);
  });
});
