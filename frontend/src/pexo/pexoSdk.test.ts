// The SDK script and the demo page served beside the application, run against a host interface.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { waitFor } from '@testing-library/dom';
import { afterEach, describe, expect, it } from 'vitest';
import { CUSTOMER_CARD_ID, knownPexoList } from './demoItems';
import { createPexoHost, type PexoHost } from './pexoHost';
import { pexoItemFromServer, type PexoItem } from './pexoItem';
import { appListOpener, type PexoProfile } from './pexoProfile';

const asset = (name: string) => readFileSync(resolve(process.cwd(), 'public/pexo', name), 'utf8');
const TOKEN = 'tok-4f1c9a7e-secret';

type PageWindow = Window & {
  LumoAPI?: unknown;
  PexoJS?: Record<string, (...args: unknown[]) => unknown>;
};
const page = window as PageWindow;

function installHost(calls: string[] = []): PexoHost {
  const item = pexoItemFromServer({
    id: 'card-host',
    name: '客户名片',
    endPointUrl: '/pexo/customer-card.html',
    supportDevice: 'Desktop',
  }) as PexoItem;
  const host = createPexoHost({
    item,
    opener: appListOpener(item.id),
    profile: () =>
      ({
        id: 'u1',
        nickName: '小林',
        userType: 'employee',
        authToken: TOKEN,
        clientType: 'lumo',
      }) as PexoProfile,
    knownItems: knownPexoList([], item),
    setTimer: (run) => void setTimeout(run, 0),
  });
  page.LumoAPI = Object.fromEntries(
    Object.entries(host).map(([name, member]) => [
      name,
      typeof member === 'function'
        ? (...args: unknown[]) => {
            calls.push(name);
            return (member as (...a: unknown[]) => unknown)(...args);
          }
        : member,
    ]),
  );
  return host;
}

const run = (code: string) => new Function(code)();

afterEach(() => {
  delete page.LumoAPI;
  delete page.PexoJS;
  document.body.innerHTML = '';
});

describe('PexoJS', () => {
  it('answers getUser before init as NotInit without calling the host, then initialises', async () => {
    const calls: string[] = [];
    installHost(calls);
    run(asset('pexo.js'));
    const sdk = page.PexoJS!;
    calls.length = 0;
    expect(await sdk.getUser('o1', 'contact')).toEqual({ code: 'Pexo.NotInit' });
    expect(sdk.getAuthToken()).toBeNull();
    expect(calls).toEqual([]);
    expect(await sdk.init(CUSTOMER_CARD_ID)).toBe(true);
    expect(sdk.getAuthToken()).toBe(TOKEN);
    expect(sdk.getClientType()).toBe('lumo');
    expect(await sdk.getUser('o1', 'contact')).toEqual({ code: 'Pexo.NotExistUser' });
    expect(await sdk.getPexoItem('pexo.customer.card')).toMatchObject({
      code: 'Pexo.OK',
      data: { id: CUSTOMER_CARD_ID },
    });
  });

  it('reports no host without LumoAPI', async () => {
    run(asset('pexo.js'));
    expect(await page.PexoJS!.init('x')).toBe(false);
    expect(page.PexoJS!.getClientType()).toBe('other');
  });
});

describe('the demo customer card', () => {
  it('fills itself from the init payload and never holds the token', async () => {
    installHost();
    const html = asset('customer-card.html');
    document.body.innerHTML = html.slice(html.indexOf('<body>') + 6, html.indexOf('<script'));
    run(asset('pexo.js'));
    run(asset('customer-card.js'));
    await waitFor(() => expect(document.getElementById('status')?.textContent).toBe('Pexo 就绪'));
    expect(document.getElementById('name')?.textContent).toBe('访客');
    expect(document.getElementById('field-user')?.textContent).toBe('小林（employee）');
    expect(document.getElementById('field-token')?.textContent).not.toBe('无');
    expect(document.getElementById('raw')?.textContent).toContain('"nickName": "小林"');
    expect(document.documentElement.outerHTML).not.toContain(TOKEN);
    expect(document.documentElement.outerHTML).not.toContain('4f1c9a7e');
  });
});
