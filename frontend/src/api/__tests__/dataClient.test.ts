import { afterEach, describe, expect, it } from 'vitest';
import {
  buildRegisteredNamespaces,
  dataClient,
  initializeDataClient,
  registerDataClientHooks,
  registerDataClientNamespace,
  resetDataClientForTests,
  whenDataClientReady,
  type DataClientNamespace,
  type DataClientNamespaces,
} from '../dataClient';

afterEach(() => resetDataClientForTests());

// A stand-in a test can tell apart; the facade never looks inside a namespace.
const marker = <N extends DataClientNamespace>(kind: N) =>
  ({ kind }) as unknown as DataClientNamespaces[N];

describe('dataClient', () => {
  it('refuses a namespace before creation', () => {
    expect(() => dataClient.chat).toThrow(
      '[DataClient] 未初始化。請確保在 main 中調用了 initializeDataClient()。\n嘗試訪問: dataClient.chat',
    );
  });

  it('builds registered namespaces once, in order, for concurrent callers', async () => {
    const built: string[] = [];
    registerDataClientNamespace('tenant', () => (built.push('tenant'), marker('tenant')));
    registerDataClientNamespace('auth', () => (built.push('auth'), marker('auth')));
    const [a, b] = await Promise.all([initializeDataClient({ dataMode: 'real' }), initializeDataClient({ dataMode: 'real' })]);
    expect(a).toBe(b);
    expect(built).toEqual(['auth', 'tenant']);
    expect(dataClient.auth).toEqual({ kind: 'auth' });
    await initializeDataClient({ dataMode: 'real' });
    expect(built).toHaveLength(2);
  });

  it('builds a namespace registered after the creation with the creation context', async () => {
    const contexts: string[] = [];
    registerDataClientNamespace('auth', () => marker('auth'));
    await buildRegisteredNamespaces();
    expect(() => dataClient.auth).toThrow('未初始化');
    await initializeDataClient({ dataMode: 'sqlite' });
    expect(() => dataClient.chat).toThrow('[DataClient] 未註冊的命名空間: dataClient.chat');
    registerDataClientNamespace('chat', async (context) => {
      contexts.push(context.dataMode);
      return marker('chat');
    });
    await buildRegisteredNamespaces();
    await buildRegisteredNamespaces();
    expect(dataClient.chat).toEqual({ kind: 'chat' });
    expect(dataClient.auth).toEqual({ kind: 'auth' });
    expect(contexts).toEqual(['sqlite']);
  });

  it('fails with the cause and tries again on the next call', async () => {
    let attempts = 0;
    registerDataClientHooks({
      prepareLocalData: async () => {
        attempts += 1;
        if (attempts === 1) throw new Error('disk full');
      },
    });
    await expect(initializeDataClient({ dataMode: 'sqlite' })).rejects.toThrow('數據客戶端初始化失敗: disk full');
    await expect(initializeDataClient({ dataMode: 'sqlite' })).resolves.toBe(dataClient);
    expect(attempts).toBe(2);
  });

  it('answers a caller waiting for it only once a creation has built the namespaces', async () => {
    let attempts = 0;
    registerDataClientHooks({
      prepareLocalData: async () => {
        attempts += 1;
        if (attempts === 1) throw new Error('locked');
      },
    });
    registerDataClientNamespace('auth', () => marker('auth'));
    let answered: unknown = null;
    const waiting = whenDataClientReady().then((client) => (answered = client.auth));
    await expect(initializeDataClient({ dataMode: 'sqlite' })).rejects.toThrow('locked');
    expect(answered).toBeNull();
    await initializeDataClient({ dataMode: 'sqlite' });
    await waiting;
    expect(answered).toEqual({ kind: 'auth' });
    await expect(whenDataClientReady()).resolves.toBe(dataClient);
  });
});
