import { describe, expect, it, vi } from 'vitest';
import {
  ASSISTANT_BOT_KEY,
  CUSTOMER_CARD_KEY,
  DEMO_CRM_KEY,
  DEMO_PEXO_ITEMS,
  knownPexoList,
} from './demoItems';
import { answerFrameMessage, type FrameBridgeTarget } from './frameBridge';
import { createPexoHost, hostMember, type PexoHostOptions } from './pexoHost';
import { pexoItemFromServer, type PexoItem } from './pexoItem';
import { appListOpener, type PexoProfile } from './pexoProfile';
import { childWebviewLabel, childWebviewUrl, resolvePexoUrl } from './pexoUrls';
import { runPexoBridgeRequest } from './requestRunner';

const item = pexoItemFromServer({
  id: 'crm',
  name: 'CRM',
  endPointUrl: 'https://crm.test/app',
  supportDevice: 'Desktop',
  displayType: 'AppList',
}) as PexoItem;

const profile = { id: 'u1', authToken: 'secret' } as PexoProfile;

function host(overrides: Partial<PexoHostOptions> = {}) {
  return createPexoHost({
    item,
    opener: appListOpener(item.id),
    profile: () => profile,
    knownItems: knownPexoList([], item),
    setTimer: () => undefined,
    ...overrides,
  });
}

describe('the demo entries', () => {
  it('are the outside CRM page, the customer card and the assistant-bot popup of the demo tenant', () => {
    expect(
      DEMO_PEXO_ITEMS.map((entry) => [
        entry.id,
        entry.displayType,
        entry.source.tenantId,
        entry.url,
      ]),
    ).toEqual([
      ['pexo-demo-crm', 'Room', 'demo-tenant', 'https://crm.example.com/pexo/'],
      ['pexo-customer-card', 'Embed', 'demo-tenant', '/pexo/customer-card.html'],
      ['pexo-assistant-bot', 'Popup', 'demo-tenant', 'https://bot.example.com/pexo/assistant'],
    ]);
    expect(DEMO_PEXO_ITEMS[1]).toMatchObject({
      name: '客户名片',
      title: '客户名片 (Pexo)',
      displayLocation: 'ChatRoomExt',
      displayLocations: ['Contact'],
      applyType: 'Embed',
      userType: 'employee',
      pexoKey: CUSTOMER_CARD_KEY,
      unreadNumber: 2,
      showDot: true,
    });
  });
});

describe('the request switch', () => {
  const cases: Array<[string, unknown, Record<string, unknown>]> = [
    ['foo', {}, { code: 'Pexo.NotSupport', msg: 'foo is not supported by current host' }],
    ['changePexoTilte', { title: '  ' }, { code: 'Pexo.InvalidParams', msg: 'title is required' }],
    [
      'sendMessage',
      { msg: 'hi' },
      { code: 'Pexo.DomainContextMismatch', msg: 'sendMessage requires chat room context' },
    ],
    [
      'openWindow',
      { url: 'javascript:alert(1)' },
      { code: 'Pexo.InvalidParams', msg: 'openWindow only opens http or https addresses' },
    ],
    ['openWindow', { url: ' ' }, { code: 'Pexo.InvalidParams', msg: 'url is required' }],
    [
      'getPexoItem',
      { pexoKey: CUSTOMER_CARD_KEY },
      {
        code: 'Pexo.OK',
        data: {
          id: 'pexo-customer-card',
          name: '客户名片',
          pexoKey: CUSTOMER_CARD_KEY,
          title: '客户名片 (Pexo)',
        },
      },
    ],
    [
      'getPexoItem',
      { pexoKey: DEMO_CRM_KEY },
      {
        code: 'Pexo.OK',
        data: {
          id: 'pexo-demo-crm',
          name: '外部 CRM',
          pexoKey: DEMO_CRM_KEY,
          title: '外部 CRM (Pexo)',
        },
      },
    ],
    [
      'getPexoItem',
      { pexoKey: ASSISTANT_BOT_KEY },
      {
        code: 'Pexo.OK',
        data: {
          id: 'pexo-assistant-bot',
          name: '智能助理',
          pexoKey: ASSISTANT_BOT_KEY,
          title: '智能助理 (Pexo)',
        },
      },
    ],
    ['getPexoItem', { pexoKey: 'nope' }, { code: 'Pexo.NotExist' }],
    [
      'openDevTools',
      {},
      { code: 'Pexo.NotSupport', msg: 'openDevTools is not supported by current host' },
    ],
  ];
  it.each(cases)('%s %j', async (method, params, expected) => {
    expect(await host().request(method, params)).toEqual(expected);
  });

  it('changes the title, opens http(s) windows and answers init with the profile', async () => {
    const onTitleChange = vi.fn();
    const openBrowserWindow = vi.fn();
    const timers: Array<() => void> = [];
    const subject = host({ onTitleChange, openBrowserWindow, setTimer: (run) => timers.push(run) });
    expect(await subject.request('changePexoTitle', ' New ')).toEqual({
      code: 'Pexo.OK',
      data: true,
    });
    expect(onTitleChange).toHaveBeenCalledWith('New');
    await subject.request('openWindow', { url: 'https://x.test/a', external: true });
    expect(openBrowserWindow).toHaveBeenCalledWith('https://x.test/a', 'noopener,noreferrer');
    const seen: unknown[] = [];
    subject.listenonce('initLApp', (_event, data) => seen.push(data));
    const payload = await subject.request('init');
    expect(payload).toMatchObject({
      code: 'Pexo.OK',
      data: profile,
      pexoId: 'crm',
      pexoItem: { id: 'crm', title: 'CRM', displayType: 'AppList', userType: 'all' },
      info: { openerScene: 'AppList', openerType: 'mainFrame' },
    });
    timers.forEach((run) => run());
    timers.forEach((run) => run());
    expect(seen).toEqual([payload]);
  });

  it('names only own members, never inherited ones', () => {
    const subject = host();
    expect(hostMember(subject, 'constructor')).toBeNull();
    expect(hostMember(subject, 'toString')).toBeNull();
    expect(hostMember(subject, 'getClientType')?.()).toBe('lumo');
  });
});

describe('the bridge request runner', () => {
  it('answers requests, drops non-requests and reports thrown errors', async () => {
    const answers: unknown[] = [];
    const answer = (response: unknown) => {
      answers.push(response);
      return Promise.resolve();
    };
    const subject = host({
      onTitleChange: () => {
        throw new Error('broken');
      },
    });
    const request = (method: string, params?: unknown) => ({
      __lumoPexoBridge: true,
      type: 'request',
      callbackId: 'c1',
      method,
      params,
    });
    expect(
      await runPexoBridgeRequest('l', subject, { type: 'request', method: 'init' }, answer),
    ).toBe(false);
    await runPexoBridgeRequest('l', subject, request('changePexoTitle', 'x'), answer);
    await runPexoBridgeRequest('l', null, request('init'), answer);
    await runPexoBridgeRequest('l', subject, { ...request(''), method: '' }, answer);
    expect(answers).toEqual([
      { code: 'Pexo.RequestFailed', msg: 'broken' },
      { code: 'Pexo.NotSupport', msg: 'Unsupported method: init' },
      { code: 'Pexo.NotSupport', msg: 'Invalid request' },
    ]);
  });
});

describe('frame messages', () => {
  const frameWindow = {} as MessageEventSource;
  function target() {
    const posted: unknown[] = [];
    const bridge: FrameBridgeTarget = {
      origin: 'https://crm.test',
      source: frameWindow,
      sessionId: 'crm:1',
      post: (message) => posted.push(message),
    };
    return { posted, bridge };
  }

  it('ignores foreign origins and sources and answers both forms', async () => {
    const { posted, bridge } = target();
    const subject = host();
    const request = { __lumoPexoBridge: true, type: 'request', callbackId: 'k', method: 'foo' };
    expect(
      await answerFrameMessage(
        { origin: 'https://evil.test', source: frameWindow, data: request },
        bridge,
        subject,
      ),
    ).toBe(false);
    expect(
      await answerFrameMessage(
        { origin: 'https://crm.test', source: {} as MessageEventSource, data: request },
        bridge,
        subject,
      ),
    ).toBe(false);
    expect(posted).toEqual([]);
    await answerFrameMessage(
      { origin: 'https://crm.test', source: frameWindow, data: request },
      bridge,
      subject,
    );
    const call = (method: string, sessionId = 'crm:1') => ({
      origin: 'https://crm.test',
      source: frameWindow,
      data: { type: 'LUMO_API_REQUEST', sessionId, requestId: 'r', method, args: [] },
    });
    await answerFrameMessage(call('getClientType'), bridge, subject);
    await answerFrameMessage(call('constructor'), bridge, subject);
    expect(await answerFrameMessage(call('getClientType', 'other:2'), bridge, subject)).toBe(false);
    expect(posted).toEqual([
      {
        __lumoPexoBridge: true,
        type: 'response',
        callbackId: 'k',
        response: { code: 'Pexo.NotSupport', msg: 'foo is not supported by current host' },
      },
      { type: 'LUMO_API_RESPONSE', sessionId: 'crm:1', requestId: 'r', ok: true, data: 'lumo' },
      {
        type: 'LUMO_API_RESPONSE',
        sessionId: 'crm:1',
        requestId: 'r',
        ok: false,
        error: 'Unsupported method: constructor',
      },
    ]);
  });
});

describe('labels and addresses', () => {
  it.each([
    ['plain-id_1', 'pexo-child-plain-id_1'],
    ['a b#c', 'pexo-child-a-b-c'],
    ['x/y:z', 'pexo-child-x/y:z'],
  ])('label of %j', (id, label) => {
    expect(childWebviewLabel(id)).toBe(label);
  });

  const origin = 'app://localhost';
  it.each([
    [
      '/pexo/customer-card.html',
      false,
      'app://localhost/pexo/customer-card.html?locale=en&__lumo_pexo_bridge=1',
    ],
    ['https://crm.test/a?x=1', false, 'https://crm.test/a?x=1&locale=en&__lumo_pexo_bridge=1'],
    [
      'http://127.0.0.1:4190/probe',
      true,
      'http://127.0.0.1:4190/probe?locale=en&__lumo_pexo_bridge=1',
    ],
    ['http://127.0.0.1:4190/probe', false, null],
    [
      'app://localhost/pexo/x.html',
      false,
      'app://localhost/pexo/x.html?locale=en&__lumo_pexo_bridge=1',
    ],
    ['foo://localhost/x', true, null],
    ['//crm.test/a', false, null],
    ['http://crm.test/a', true, null],
    ['javascript:alert(1)', true, null],
    ['', true, null],
  ])('%s (development %s)', (url, development, expected) => {
    expect(childWebviewUrl(url, { locale: 'en' }, { origin, development })).toBe(expected);
  });

  // The parser drops tabs and line breaks anywhere and C0 controls and spaces at either end:
  // the scheme is the one the browser would load.
  it.each([
    ['ht\ttp://crm.test/a', true, null],
    ['java\tscript:alert(1)', true, null],
    ['java\nscript:alert(1)', false, null],
    ['\u0001javascript:alert(1)', true, null],
    [' \r\njavascript:alert(1)\u0000', true, null],
    ['da\tta:text/html,<b>x</b>', true, null],
    ['htt\np://127.0.0.1:4190/probe', true, 'http://127.0.0.1:4190/probe?__lumo_pexo_bridge=1'],
    ['\thttps://crm.test/a\n', false, 'https://crm.test/a?__lumo_pexo_bridge=1'],
    ['/pexo/ca\trd.html', false, 'app://localhost/pexo/card.html?__lumo_pexo_bridge=1'],
  ])('%j as the browser reads it (development %s)', (url, development, expected) => {
    expect(childWebviewUrl(url, {}, { origin, development })).toBe(expected);
    expect(resolvePexoUrl(url, {}, { origin, development, allowHttp: false })?.protocol).toBe(
      expected === null ? undefined : new URL(expected).protocol,
    );
  });

  // Without an origin given, the child web view's own rule: relative addresses are the bundled
  // pages' origin, the application's origin is refused.
  it.each([
    [
      '/pexo/customer-card.html',
      'lumo-pexo://localhost/pexo/customer-card.html?locale=en&__lumo_pexo_bridge=1',
    ],
    ['pexo/x.html', 'lumo-pexo://localhost/pexo/x.html?locale=en&__lumo_pexo_bridge=1'],
    ['  /pexo/ca\trd.html', 'lumo-pexo://localhost/pexo/card.html?locale=en&__lumo_pexo_bridge=1'],
    ['app://localhost/pexo/customer-card.html', null],
    ['APP://LOCALHOST/index.html', null],
    ['https://crm.test/a', 'https://crm.test/a?locale=en&__lumo_pexo_bridge=1'],
  ])('a child web view opens %j as %s', (url, expected) => {
    expect(childWebviewUrl(url, { locale: 'en' }, { development: false })).toBe(expected);
  });

  it('resolves frame addresses without the bridge switch', () => {
    expect(
      resolvePexoUrl('page.html', { locale: 'zh-TW' }, { origin: 'https://app.test' })?.toString(),
    ).toBe('https://app.test/page.html?locale=zh-TW');
  });
});
