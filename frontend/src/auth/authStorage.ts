// The persisted value of the auth store: "enc:v1:" followed by the store's envelope {state,
// version} encrypted with AES under the build's passphrase (crypto-js passphrase form, the
// OpenSSL-compatible salted Base64). Plain JSON from older builds is still read; the next write
// encrypts it. In the desktop shell the envelope carries no token: the token vault keeps it.
import AES from 'crypto-js/aes';
import Utf8 from 'crypto-js/enc-utf8';
import type { PersistStorage, StorageValue } from 'zustand/middleware';
import { createLogger } from '@/lib/logger';
import { tokenVault, type TokenVault } from './tokenVault';

export const AUTH_STORAGE_KEY = 'lumo_auth_session';
export const ENCRYPTED_PREFIX = 'enc:v1:';

const log = createLogger('AuthStorage');

/**
 * The passphrase the build was given (VITE_LUMO_AUTH_STORAGE_PASSPHRASE, checked when the front
 * end is built: 33 printable ASCII characters). It is the same for every installation, so that a
 * stored session stays readable across updates.
 */
export const AUTH_STORAGE_PASSPHRASE = String(
  import.meta.env.VITE_LUMO_AUTH_STORAGE_PASSPHRASE ?? '',
);

export interface AuthStorageCodec {
  encode(envelope: StorageValue<unknown>): string;
  /** The envelope, or null when the text is unreadable, undecryptable or empty. */
  decode(text: string | null): StorageValue<unknown> | null;
}

function envelopeOf(json: string): StorageValue<unknown> | null {
  if (!json.trim()) return null;
  try {
    const parsed: unknown = JSON.parse(json);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
    const record = parsed as { state?: unknown; version?: unknown };
    if (!record.state || typeof record.state !== 'object') return null;
    return {
      state: record.state,
      version: typeof record.version === 'number' ? record.version : 0,
    };
  } catch {
    return null;
  }
}

export function createAuthStorageCodec(
  passphrase: string = AUTH_STORAGE_PASSPHRASE,
): AuthStorageCodec {
  return {
    encode(envelope) {
      return ENCRYPTED_PREFIX + AES.encrypt(JSON.stringify(envelope), passphrase).toString();
    },
    decode(text) {
      if (text === null) return null;
      if (!text.startsWith(ENCRYPTED_PREFIX)) return envelopeOf(text);
      try {
        return envelopeOf(
          AES.decrypt(text.slice(ENCRYPTED_PREFIX.length), passphrase).toString(Utf8),
        );
      } catch {
        // malformed cipher text or bytes that are not UTF-8: no stored session
        return null;
      }
    },
  };
}

function localStorageOrNull(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** Whether a session value is stored at all (readable or not), without decrypting it. */
export function hasStoredAuthSession(storage: () => Storage | null = localStorageOrNull): boolean {
  return (storage()?.getItem(AUTH_STORAGE_KEY) ?? null) !== null;
}

interface TokenHolder {
  token?: unknown;
  user?: { id?: unknown } | null;
  authContext?: { token?: unknown; account?: { id?: unknown } } | null;
}

function textOf(value: unknown): string | null {
  return typeof value === 'string' && value ? value : null;
}

/** The persisted state's account and token (the store's own, else its auth context's). */
function tokenOf(state: unknown): { accountId: string | null; token: string | null } {
  const held = (state && typeof state === 'object' ? state : {}) as TokenHolder;
  return {
    accountId: textOf(held.authContext?.account?.id) ?? textOf(held.user?.id),
    token: textOf(held.token) ?? textOf(held.authContext?.token),
  };
}

/** The envelope with both token fields set to `token` (null: left out of the stored text). */
function withToken<E extends StorageValue<unknown>>(envelope: E, token: string | null): E {
  const state = { ...(envelope.state as TokenHolder) };
  state.token = token;
  if (state.authContext) state.authContext = { ...state.authContext, token: token ?? '' };
  return { ...envelope, state };
}

/**
 * The store's storage. With a token vault (the desktop shell) the token goes to the vault and the
 * stored text holds none; a token an earlier build stored here moves to the vault when read. A
 * value that cannot be encrypted is never written in the clear: the key is removed and the session
 * lives on in memory only. A value equal to the one the stored text holds (as read or written
 * here, and still there) is not encrypted and written again.
 */
export function createAuthPersistStorage<S>(
  codec: AuthStorageCodec = createAuthStorageCodec(),
  storage: () => Storage | null = localStorageOrNull,
  vault: () => TokenVault | null = tokenVault,
): PersistStorage<S> {
  let held: { name: string; json: string; text: string } | null = null;
  // The token last handed to the vault, so that a change of anything else does not write it again.
  let vaulted: { accountId: string; token: string } | null = null;

  function write(target: Storage, name: string, value: StorageValue<unknown>): void {
    const json = JSON.stringify(value);
    if (held && held.name === name && held.json === json && target.getItem(name) === held.text)
      return;
    held = null;
    let text: string;
    try {
      text = codec.encode(value);
    } catch (error) {
      log.warn('encrypting the stored session failed; it is kept in memory only', error);
      target.removeItem(name);
      return;
    }
    target.setItem(name, text);
    held = { name, json, text };
  }

  async function toVault(keeper: TokenVault, accountId: string, token: string): Promise<void> {
    if (vaulted?.accountId === accountId && vaulted.token === token) return;
    try {
      await keeper.write(accountId, token);
      vaulted = { accountId, token };
    } catch (error) {
      log.warn('the secret store did not keep the session token; it is kept in memory only', error);
    }
  }

  async function withVaultToken(
    keeper: TokenVault,
    name: string,
    target: Storage | null,
    envelope: StorageValue<unknown>,
  ): Promise<StorageValue<unknown>> {
    const { accountId, token } = tokenOf(envelope.state);
    if (!accountId) return withToken(envelope, null);
    if (token) {
      // A token stored here by an earlier build: into the vault, and out of the stored text.
      await toVault(keeper, accountId, token);
      if (target) write(target, name, withToken(envelope, null));
      return envelope;
    }
    let kept: string | null = null;
    try {
      kept = await keeper.read(accountId);
    } catch (error) {
      log.warn('reading the session token from the secret store failed', error);
    }
    if (kept) vaulted = { accountId, token: kept };
    return withToken(envelope, kept);
  }

  return {
    // Without a vault both stay synchronous, as a plain storage is.
    getItem(name) {
      const target = storage();
      const text = target?.getItem(name) ?? null;
      const envelope = codec.decode(text);
      // plain JSON of an older build is never held: its next write encrypts it
      held =
        envelope && text?.startsWith(ENCRYPTED_PREFIX)
          ? { name, json: JSON.stringify(envelope), text }
          : null;
      const keeper = vault();
      if (!envelope || !keeper) return envelope as StorageValue<S> | null;
      return withVaultToken(keeper, name, target, envelope) as Promise<StorageValue<S>>;
    },
    setItem(name, value) {
      const target = storage();
      if (!target) return;
      const keeper = vault();
      if (!keeper) {
        write(target, name, value);
        return;
      }
      const { accountId, token } = tokenOf(value.state);
      write(target, name, withToken(value, null));
      if (accountId && token) return toVault(keeper, accountId, token);
    },
    removeItem(name) {
      held = null;
      storage()?.removeItem(name);
    },
  };
}
