// The persisted value of the auth store: "enc:v1:" followed by the store's envelope {state,
// version} encrypted with AES under the build's passphrase (crypto-js passphrase form, the
// OpenSSL-compatible salted Base64). Plain JSON from older builds is still read; the next write
// encrypts it.
import AES from 'crypto-js/aes';
import Utf8 from 'crypto-js/enc-utf8';
import type { PersistStorage, StorageValue } from 'zustand/middleware';
import { createLogger } from '@/lib/logger';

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

/**
 * The store's storage. A value that cannot be encrypted is never written in the clear: the key is
 * removed and the session lives on in memory only. A value equal to the one the stored text holds
 * (as read or written here, and still there) is not encrypted and written again.
 */
export function createAuthPersistStorage<S>(
  codec: AuthStorageCodec = createAuthStorageCodec(),
  storage: () => Storage | null = localStorageOrNull,
): PersistStorage<S> {
  let held: { name: string; json: string; text: string } | null = null;
  return {
    getItem(name) {
      const text = storage()?.getItem(name) ?? null;
      const envelope = codec.decode(text);
      // plain JSON of an older build is never held: its next write encrypts it
      held =
        envelope && text?.startsWith(ENCRYPTED_PREFIX)
          ? { name, json: JSON.stringify(envelope), text }
          : null;
      return envelope as StorageValue<S> | null;
    },
    setItem(name, value) {
      const target = storage();
      if (!target) return;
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
    },
    removeItem(name) {
      held = null;
      storage()?.removeItem(name);
    },
  };
}
