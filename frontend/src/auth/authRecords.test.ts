import { describe, expect, it } from 'vitest';
import AES from 'crypto-js/aes';
import {
  AUTH_STORAGE_KEY,
  ENCRYPTED_PREFIX,
  createAuthPersistStorage,
  createAuthStorageCodec,
} from './authStorage';
import { migrateAuthState, useAuthStore } from './authStore';
import { parsePhoneNumber } from './phoneNumber';
import { readQrLoginResult, sessionFromLoginResult } from './sessionRecord';

const PASS = 'lumo-vitest-auth-storage-phrase-1';

const loginResult = (overrides: Record<string, unknown> = {}) => ({
  name: '王小明',
  accountId: 'acc-1',
  tokenId: 'tok-secret-1',
  personRoomId: 'room-p',
  systemAccountId: 'sys-1',
  isInitial: false,
  loginStatus: 'Agree',
  lastTenantId: 't-2',
  tenantRelations: [
    { id: 't-1', name: 'One', accountId: 'acc-1', joinTime: 1700000000000 },
    {
      id: 't-2',
      name: 'Two',
      accountId: 'acc-9',
      isLastTenant: true,
      bossServiceNumber: { id: 'sn-2', ownerId: 'acc-9' },
    },
  ],
  ...overrides,
});

describe('stored session codec', () => {
  const codec = createAuthStorageCodec(PASS);
  const envelope = { state: { token: 'tok-secret-1', user: { id: 'acc-1' } }, version: 2 };

  it('round-trips an encrypted envelope whose token is not readable in storage', () => {
    const text = codec.encode(envelope);
    expect(text.startsWith(ENCRYPTED_PREFIX)).toBe(true);
    expect(text).not.toContain('tok-secret-1');
    expect(codec.decode(text)).toEqual(envelope);
  });

  it.each([
    ['plain JSON of an older build', JSON.stringify(envelope), envelope],
    [
      'a value under another passphrase',
      ENCRYPTED_PREFIX + AES.encrypt(JSON.stringify(envelope), 'other').toString(),
      null,
    ],
    ['garbage after the prefix', `${ENCRYPTED_PREFIX}@@not-base64@@`, null],
    ['an encrypted empty text', ENCRYPTED_PREFIX + AES.encrypt('', PASS).toString(), null],
    ['JSON that is no envelope', '[1,2]', null],
    ['broken JSON', '{"state":', null],
  ])('reads %s', (_label, text, expected) => {
    expect(codec.decode(text)).toEqual(expected);
  });

  it('rewrites plain JSON encrypted on the next write', async () => {
    localStorage.setItem(
      AUTH_STORAGE_KEY,
      JSON.stringify({ state: { token: 'tok-old', lastAccount: null }, version: 2 }),
    );
    await useAuthStore.persist.rehydrate();
    expect(useAuthStore.getState().token).toBe('tok-old');
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    useAuthStore.getState().setAuthStep('phone_otp');
    const stored = localStorage.getItem(AUTH_STORAGE_KEY) ?? '';
    expect(stored.startsWith(ENCRYPTED_PREFIX)).toBe(true);
    expect(stored).not.toContain('tok-old');
  });

  it('writes an equal value again only when the stored text is no longer the one it holds', () => {
    const storage = createAuthPersistStorage(createAuthStorageCodec(), () => localStorage);
    const value = { state: { token: 'tok-1', authStep: 'welcome' }, version: 2 };
    storage.setItem('k', value);
    const first = localStorage.getItem('k');
    // every encryption takes a new salt: an unchanged text was not written again
    storage.setItem('k', { ...value });
    expect(localStorage.getItem('k')).toBe(first);
    storage.setItem('k', { ...value, state: { ...value.state, authStep: 'phone_otp' } });
    const second = localStorage.getItem('k');
    expect(second).not.toBe(first);
    expect(storage.getItem('k')).toEqual({
      ...value,
      state: { ...value.state, authStep: 'phone_otp' },
    });
    // another window wrote the key meanwhile: this value goes back in, encrypted
    localStorage.setItem('k', JSON.stringify(value));
    storage.setItem('k', { ...value, state: { ...value.state, authStep: 'phone_otp' } });
    expect(localStorage.getItem('k')?.startsWith(ENCRYPTED_PREFIX)).toBe(true);
    expect(localStorage.getItem('k')).not.toBe(second);
  });

  it('encrypts a plain value read from an older build at the next write, even when equal', () => {
    const value = { state: { token: 'tok-plain' }, version: 2 };
    localStorage.setItem('k', JSON.stringify(value));
    const storage = createAuthPersistStorage(createAuthStorageCodec(), () => localStorage);
    expect(storage.getItem('k')).toEqual(value);
    storage.setItem('k', value);
    expect(localStorage.getItem('k')?.startsWith(ENCRYPTED_PREFIX)).toBe(true);
  });

  it('keeps nothing in the clear when encryption fails', () => {
    localStorage.setItem('k', 'previous');
    const storage = createAuthPersistStorage(
      {
        encode: () => {
          throw new Error('no crypto');
        },
        decode: () => null,
      },
      () => localStorage,
    );
    storage.setItem('k', { state: { token: 'tok-x' }, version: 2 });
    expect(localStorage.getItem('k')).toBeNull();
  });

  it('migrates another version to the persisted fields, deriving the remembered account', () => {
    expect(
      migrateAuthState({
        token: 't',
        isLoginInitializing: true,
        tempToken: 'temp',
        user: { id: 'acc-1', name: 'User', phone: '' },
        authContext: {
          token: 't',
          isAuthenticated: true,
          isNewUser: false,
          account: { id: 'acc-1', name: 'Acc', avatarId: 'av' },
        },
      }),
    ).toEqual({
      isAuthenticated: false,
      user: { id: 'acc-1', name: 'User', phone: '' },
      token: 't',
      authContext: {
        token: 't',
        isAuthenticated: true,
        isNewUser: false,
        account: { id: 'acc-1', name: 'Acc', avatarId: 'av' },
      },
      tenantContext: null,
      lastAccount: { accountId: 'acc-1', name: 'Acc', avatarId: 'av' },
    });
  });
});

describe('parsePhoneNumber', () => {
  it.each([
    ['0912 345 678', { countryCode: '+886', mobile: '912345678' }],
    ['+886 912-345-678', { countryCode: '+886', mobile: '912345678' }],
    ['(09)12345678', { countryCode: '+886', mobile: '912345678' }],
    ['+86 138 0013 8000', { countryCode: '+86', mobile: '13800138000' }],
  ])('accepts %s', (typed, phone) => {
    expect(parsePhoneNumber(typed)).toEqual({ ok: true, phone });
  });

  it.each([
    ['12345', 'phoneInvalid'],
    ['+86 128 0013 8000', 'phoneInvalid'],
    ['0812345678', 'phoneInvalid'],
    ['   ', 'phoneRequired'],
  ])('refuses %s', (typed, error) => {
    expect(parsePhoneNumber(typed)).toEqual({ ok: false, error });
  });
});

describe('readQrLoginResult', () => {
  it.each([
    [
      'no status and no token yet',
      { loginStatus: null, tokenId: null, accountId: null },
      'waiting',
    ],
    ['Scan', { loginStatus: 'Scan' }, 'scan'],
    ['Reject', { loginStatus: 'Reject' }, 'reject'],
    ['Agree', loginResult(), 'session'],
    ['no status with token and account', loginResult({ loginStatus: null }), 'session'],
  ])('%s', (_label, data, kind) => {
    expect(readQrLoginResult(data).kind).toBe(kind);
  });

  it.each([
    [{ personRoomId: '  ' }, '扫码登录返回数据不完整：字段值无效 personRoomId'],
    [{ isInitial: 'no' }, '扫码登录返回数据不完整：字段值无效 isInitial'],
    [
      { systemAccountId: undefined, isInitial: null },
      '扫码登录返回数据不完整：缺少 key systemAccountId, isInitial',
    ],
    [{ tenantRelations: [], lastTenantId: null }, '扫码登录返回数据不完整：缺少 currentTenantId'],
  ])('refuses an incomplete login %o', (overrides, message) => {
    expect(() => readQrLoginResult(loginResult({ loginStatus: undefined, ...overrides }))).toThrow(
      message,
    );
  });
});

describe('sessionFromLoginResult', () => {
  it('takes the current tenant from lastTenantId and turns join times into text', () => {
    const session = sessionFromLoginResult(loginResult());
    expect(session.tenant?.currentTenantId).toBe('t-2');
    expect(session.tenant?.currentTenantInfo?.bossServiceNumber).toEqual({
      id: 'sn-2',
      ownerId: 'acc-9',
    });
    expect(session.tenant?.tenants[0].joinTime).toBe('1700000000000');
    expect(session.user).toMatchObject({ id: 'acc-1', tenantId: 't-2', tenantName: 'Two' });
    expect(session.isNewUser).toBe(false);
  });

  it.each([
    [
      'current tenant info first',
      { currentTenantInfo: { id: 't-1' }, lastTenantId: 't-2' },
      't-1',
      'One',
    ],
    ['then lastTenantId', {}, 't-2', 'Two'],
    ['then the relation marked last', { lastTenantId: null }, 't-2', 'Two'],
    [
      'then the first relation',
      {
        lastTenantId: null,
        tenantRelations: [
          { id: 't-1', name: '' },
          { id: 't-3', name: 'Three' },
        ],
      },
      't-1',
      '团队',
    ],
  ])('current tenant precedence: %s', (_label, overrides, id, name) => {
    const session = sessionFromLoginResult(loginResult(overrides));
    expect(session.tenant?.currentTenantId).toBe(id);
    expect(session.tenant?.currentTenantInfo?.name).toBe(name);
  });

  it('marks an account with an empty name as new', () => {
    expect(sessionFromLoginResult(loginResult({ name: '' })).isNewUser).toBe(true);
  });
});
