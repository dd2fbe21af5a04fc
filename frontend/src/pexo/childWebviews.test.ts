import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, uninstallFakeShell, type FakeShell } from '@/test/fakeShell';
import {
  handleBridgeEnvelope,
  hideChildWebview,
  listChildWebviews,
  mountChildWebview,
  unmountChildWebview,
} from './childWebviews';
import { createPexoHost } from './pexoHost';
import { pexoItemFromServer, type PexoItem } from './pexoItem';
import { appListOpener, type PexoProfile } from './pexoProfile';

const item = pexoItemFromServer({ id: 'probe', supportDevice: 'Desktop' }) as PexoItem;
const host = createPexoHost({
  item,
  opener: appListOpener('probe'),
  profile: () => ({ id: 'u' }) as PexoProfile,
  setTimer: () => undefined,
});
const bounds = { x: 10, y: 20, width: 300, height: 200 };

let shell: FakeShell;
beforeEach(async () => {
  shell = await installFakeShell({
    commands: Object.fromEntries(
      [
        'create_webview',
        'set_webview_position',
        'set_webview_size',
        'set_webview_auto_resize',
        'webview_show',
        'webview_hide',
        'webview_close',
      ].map((name) => [`plugin:webview|${name}`, () => null]),
    ),
  });
  shell.on('plugin:pexo-bridge|respond', () => null);
});
afterEach(async () => {
  await unmountChildWebview('pexo-child-probe');
  vi.useRealTimers();
  uninstallFakeShell();
});

const responses = () => shell.commandCalls('plugin:pexo-bridge|respond').map((call) => call.args);

describe('child web views', () => {
  it('creates the child at the host rectangle, parks it when hidden and closes it', async () => {
    await mountChildWebview({ label: 'pexo-child-probe', url: 'https://p.test/', bounds, host });
    expect(shell.commandCalls('plugin:webview|create_webview')[0]?.args).toEqual({
      windowLabel: 'main',
      options: {
        label: 'pexo-child-probe',
        url: 'https://p.test/',
        ...bounds,
        focus: false,
        zoomHotkeysEnabled: true,
        devtools: true,
      },
    });
    expect(shell.commandCalls('plugin:webview|set_webview_auto_resize')[0]?.args).toEqual({
      label: 'pexo-child-probe',
      value: false,
    });
    await hideChildWebview('pexo-child-probe');
    expect(listChildWebviews()[0]?.bounds).toEqual({ x: -20000, y: -20000, width: 1, height: 1 });
    await unmountChildWebview('pexo-child-probe');
    expect(shell.commandCalls('plugin:webview|webview_close')).toHaveLength(1);
    expect(listChildWebviews()).toEqual([]);
  });

  it('fails a mount that takes longer than 10000 ms', async () => {
    vi.useFakeTimers();
    shell.on('plugin:webview|create_webview', () => new Promise(() => undefined));
    const mount = mountChildWebview({
      label: 'pexo-child-slow',
      url: 'https://p.test/',
      bounds,
      host,
    });
    const outcome = expect(mount).rejects.toThrow('原生 Pexo 視圖初始化超時');
    await vi.advanceTimersByTimeAsync(10_000);
    await outcome;
  });
});

describe('bridge requests of the main window', () => {
  const request = (method: string, params?: unknown) => ({
    __lumoPexoBridge: true,
    type: 'request',
    callbackId: 'c',
    method,
    params,
  });

  it('drops incomplete envelopes and answers unknown labels as unavailable', async () => {
    await handleBridgeEnvelope({ sourceLabel: 'pexo-child-x', payload: request('init') });
    await handleBridgeEnvelope(null);
    expect(responses()).toEqual([]);
    await handleBridgeEnvelope({
      sourceLabel: 'pexo-child-x',
      requestKey: 'k1',
      payload: request('init'),
    });
    expect(responses()).toEqual([
      {
        requestKey: 'k1',
        response: { code: 'Pexo.BridgeUnavailable', msg: 'PEXO host context unavailable' },
      },
    ]);
  });

  it('replays host shortcuts on the main document', async () => {
    const keys: string[] = [];
    const onKey = (event: KeyboardEvent) =>
      keys.push(`${event.ctrlKey ? 'ctrl+' : ''}${event.key}`);
    document.addEventListener('keydown', onKey);
    await handleBridgeEnvelope({
      sourceLabel: 'pexo-child-x',
      requestKey: 'k2',
      payload: request('__lumoHostShortcut', { shortcut: 'search', ctrlKey: true }),
    });
    await handleBridgeEnvelope({
      sourceLabel: 'pexo-child-x',
      requestKey: 'k3',
      payload: request('__lumoHostShortcut', { shortcut: 'print' }),
    });
    document.removeEventListener('keydown', onKey);
    expect(keys).toEqual(['ctrl+k']);
    expect(responses()).toEqual([
      { requestKey: 'k2', response: { code: 'Pexo.OK', data: true } },
      { requestKey: 'k3', response: { code: 'Pexo.NotSupport', msg: 'Unsupported host shortcut' } },
    ]);
  });

  it('answers a mounted child through its host and leaves non-requests unanswered', async () => {
    await mountChildWebview({ label: 'pexo-child-probe', url: 'https://p.test/', bounds, host });
    await handleBridgeEnvelope({
      sourceLabel: 'pexo-child-probe',
      requestKey: 'k4',
      payload: request('changePexoTitle', { title: '' }),
    });
    await handleBridgeEnvelope({
      sourceLabel: 'pexo-child-probe',
      requestKey: 'k5',
      payload: { type: 'note', method: 'init' },
    });
    expect(responses()).toEqual([
      { requestKey: 'k4', response: { code: 'Pexo.InvalidParams', msg: 'title is required' } },
    ]);
  });
});
