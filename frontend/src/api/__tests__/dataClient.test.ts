import { afterEach, describe, expect, it } from 'vitest';
import { dataClient, initializeDataClient, registerDataClientHooks, registerDataClientNamespace, resetDataClientForTests } from '../dataClient';

afterEach(() => resetDataClientForTests());

describe('dataClient', () => {
  it('refuses a namespace before creation', () => {
    expect(() => dataClient.chat).toThrow(
      '[DataClient] 未初始化。請確保在 main 中調用了 initializeDataClient()。\n嘗試訪問: dataClient.chat',
    );
  });

  it('builds registered namespaces once, in order, for concurrent callers', async () => {
    const built: string[] = [];
    registerDataClientNamespace('tenant', () => (built.push('tenant'), { kind: 'tenant' }));
    registerDataClientNamespace('auth', () => (built.push('auth'), { kind: 'auth' }));
    const [a, b] = await Promise.all([initializeDataClient({ dataMode: 'real' }), initializeDataClient({ dataMode: 'real' })]);
    expect(a).toBe(b);
    expect(built).toEqual(['auth', 'tenant']);
    expect(dataClient.auth).toEqual({ kind: 'auth' });
    await initializeDataClient({ dataMode: 'real' });
    expect(built).toHaveLength(2);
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
});
