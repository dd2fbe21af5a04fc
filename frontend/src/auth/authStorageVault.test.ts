import { beforeEach, describe, expect, it } from 'vitest';
import { createAuthPersistStorage, createAuthStorageCodec } from './authStorage';
import type { TokenVault } from './tokenVault';

// The persisted auth store in the desktop shell: the token goes to the shell's secret store
// and local storage keeps the rest of the session without it.
const PASS = 'lumo-vitest-auth-storage-phrase-1';
const codec = createAuthStorageCodec(PASS);

function memoryVault() {
  const kept = new Map<string, string>();
  const vault: TokenVault = {
    read: (accountId) => Promise.resolve(kept.get(accountId) ?? null),
    write: (accountId, token) => {
      kept.set(accountId, token);
      return Promise.resolve();
    },
    remove: (accountId) => {
      kept.delete(accountId);
      return Promise.resolve();
    },
  };
  return { kept, vault };
}

const session = (token: string) => ({
  state: {
    token,
    user: { id: 'acc-1', name: 'Amy' },
    authContext: { token, isAuthenticated: true, account: { id: 'acc-1', name: 'Amy' } },
  },
  version: 2,
});

describe('stored session with a token vault', () => {
  beforeEach(() => localStorage.clear());

  it('stores no token, and reads it back from the vault', async () => {
    const { kept, vault } = memoryVault();
    const storage = createAuthPersistStorage(
      codec,
      () => localStorage,
      () => vault,
    );
    await storage.setItem('k', session('tok-in-vault'));
    expect(kept.get('acc-1')).toBe('tok-in-vault');
    const stored = codec.decode(localStorage.getItem('k'));
    expect(JSON.stringify(stored)).not.toContain('tok-in-vault');
    expect(stored?.state).toMatchObject({ token: null, authContext: { token: '' } });

    const next = createAuthPersistStorage(
      codec,
      () => localStorage,
      () => vault,
    );
    expect(await next.getItem('k')).toEqual(session('tok-in-vault'));
  });

  it('moves a token an earlier build stored here into the vault', async () => {
    localStorage.setItem('k', codec.encode(session('tok-old')));
    const { kept, vault } = memoryVault();
    const storage = createAuthPersistStorage(
      codec,
      () => localStorage,
      () => vault,
    );
    expect(await storage.getItem('k')).toEqual(session('tok-old'));
    expect(kept.get('acc-1')).toBe('tok-old');
    expect(JSON.stringify(codec.decode(localStorage.getItem('k')))).not.toContain('tok-old');
  });

  it('keeps a token the vault refuses in memory only, never in the stored text', async () => {
    const storage = createAuthPersistStorage(
      codec,
      () => localStorage,
      () => ({
        ...memoryVault().vault,
        write: () => Promise.reject(new Error('no keyring')),
      }),
    );
    await storage.setItem('k', session('tok-refused'));
    expect(JSON.stringify(codec.decode(localStorage.getItem('k')))).not.toContain('tok-refused');
  });
});
