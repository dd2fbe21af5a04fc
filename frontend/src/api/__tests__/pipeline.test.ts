import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
// The dev platform server, started in-process on a free loopback port.
import { startDevPlatform } from '../../../../tools/dev-platform/src/app.mjs';
import { operationCatalogue } from '@/graphql/catalogue';
import { NO_AUTH_HEADER, SKIP_TOKEN_GUARD_HEADER } from '@/graphql/transportOptions';
import { ApiClient } from '../apiClient';
import { createGraphqlClient } from '../graphqlClient';
import { SessionGuard } from '../sessionGuard';
import { encodeForm } from '@/test/devPlatformShell';
import { registerSessionAccess } from '../sessionAccess';
import { throwEnvelopeError, type Envelope } from '../sessionLoss';

interface LoggedRequest {
  kind: string;
  operationName?: string;
  headers: Record<string, string>;
  variables?: Record<string, unknown>;
  map?: Record<string, string[]>;
  files?: { path: string; filename: string }[];
}

interface Platform {
  url: string;
  close(): Promise<void>;
}

let platform: Platform;
let token: string | null = null;
let loggedOut = 0;

async function control(path: string, method: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${platform.url}/__control/${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
}

const logged = async (operationName: string) =>
  ((await control('requests', 'GET')) as LoggedRequest[]).filter((r) => r.operationName === operationName);

const pageFetch = async (input: string, init: RequestInit): Promise<Response> => {
  if (!(init.body instanceof FormData)) return fetch(input, init);
  const { body, type } = await encodeForm(init.body);
  return fetch(input, { ...init, body: body as unknown as BodyInit, headers: { ...(init.headers as Record<string, string>), 'content-type': type } });
};

function client() {
  const guard = new SessionGuard();
  const api = new ApiClient({ baseUrl: platform.url, guard, fetch: pageFetch, trustedOrigins: new Set([platform.url]) });
  const gql = createGraphqlClient(() => ({ bffUrl: `${platform.url}/graphql`, api }));
  guard.setTokenValidator(async () => {
    const { tokenCheck } = operationCatalogue.accountLogin;
    const data = await gql.graphqlRequest<{ tokenCheck: { success: boolean; data: unknown } }>({
      operationName: tokenCheck.operationName,
      query: tokenCheck.query,
      headers: { [SKIP_TOKEN_GUARD_HEADER]: 'true' },
      suppressForceOffline: true,
    });
    return data.tokenCheck.success === true && data.tokenCheck.data !== false;
  });
  return { api, gql, guard };
}

async function loginDemoOwner(): Promise<string> {
  const { gql } = client();
  const { requestLoginOtp, loginWithOtp } = operationCatalogue.accountLogin;
  const otp = await gql.graphqlRequest<{ requestLoginOtp: { data: { onceToken: string } } }>({
    operationName: requestLoginOtp.operationName,
    query: requestLoginOtp.query,
    variables: { requestLoginOtpRequest2: { countryCode: '+886', mobile: '0912345678' } },
    headers: { [NO_AUTH_HEADER]: 'true' },
  });
  const login = await gql.graphqlRequest<{ loginWithOtp: { data: { tokenId: string } } }>({
    operationName: loginWithOtp.operationName,
    query: loginWithOtp.query,
    variables: { request: { onceToken: otp.requestLoginOtp.data.onceToken, checkCode: '123456' } },
    headers: { [NO_AUTH_HEADER]: 'true' },
  });
  return login.loginWithOtp.data.tokenId;
}

beforeAll(async () => {
  platform = await startDevPlatform({ port: 0 });
  registerSessionAccess({
    getToken: () => token,
    isAuthenticated: () => token !== null,
    getAccountId: () => null,
    getTenantId: () => (token ? 'tenant-demo' : null),
    getOnlineId: () => null,
    getSessionTenantId: () => null,
    logout: () => {
      loggedOut += 1;
      token = null;
    },
  });
  token = await loginDemoOwner();
});

afterEach(async () => {
  await control('failures', 'DELETE');
  await control('requests', 'DELETE');
});

afterAll(async () => {
  registerSessionAccess(null);
  await platform.close();
});

const accountMe = operationCatalogue.accountLogin.accountMe;

describe('request pipeline against the dev platform', () => {
  it('sends the session headers, the common headers and "variables": {} for an operation without variables', async () => {
    const { gql } = client();
    const data = await gql.graphqlRequest<{ accountMe: { success: boolean; data: { accountId: string } } }>({
      operationName: accountMe.operationName,
      query: accountMe.query,
    });
    expect(data.accountMe.data.accountId).toBe('acc-demo-owner');
    const [sent] = await logged('AccountMe');
    expect(sent.variables).toEqual({});
    expect(sent.headers).toMatchObject({ authorization: `Bearer ${token}`, satoken: token, 'x-tenant-id': 'tenant-demo', lumomode: 'develop' });
    expect(JSON.parse(decodeURIComponent(sent.headers.devicedata))).toMatchObject({ channel: 'LumoLite' });
  });

  it.each([
    [NO_AUTH_HEADER, []],
    [SKIP_TOKEN_GUARD_HEADER, ['authorization', 'satoken', 'x-tenant-id']],
  ])('%s never reaches the server and leaves the session headers %j', async (header, kept) => {
    const { gql } = client();
    // without the session the server refuses; that refusal must not log this test out
    await gql.graphqlRequest({ operationName: accountMe.operationName, query: accountMe.query, headers: { [header]: 'true' }, suppressForceOffline: true });
    const [sent] = await logged('AccountMe');
    expect(sent.headers).not.toHaveProperty(NO_AUTH_HEADER);
    expect(sent.headers).not.toHaveProperty(SKIP_TOKEN_GUARD_HEADER);
    const present = ['authorization', 'satoken', 'x-tenant-id'].filter((name) => name in sent.headers);
    expect(present).toEqual(kept);
  });

  it('lets a caller header win over a common header', async () => {
    const { gql } = client();
    await gql.graphqlRequest({ operationName: accountMe.operationName, query: accountMe.query, headers: { LumoMode: 'custom' } });
    const [sent] = await logged('AccountMe');
    expect(sent.headers.lumomode).toBe('custom');
  });

  it('sends without a token check and fails plainly on a 401 with x-no-auth', async () => {
    await control('failures', 'POST', { kind: 'http401', operationName: 'AccountMe', times: 1 });
    const { api } = client();
    await expect(
      api.post(`${platform.url}/graphql`, { query: accountMe.query, variables: {}, operationName: 'AccountMe' }, { headers: { [NO_AUTH_HEADER]: 'true' } }),
    ).rejects.toThrow('HTTP 请求失败：401 Unauthorized：Unauthorized');
    expect(await logged('tokenCheck')).toHaveLength(0);
  });

  it('answers two concurrent 401s with one shared forced token check', async () => {
    await control('failures', 'POST', { kind: 'http401', operationName: 'AccountMe', times: 2 });
    const { gql } = client();
    const send = () => gql.graphqlRequest({ operationName: accountMe.operationName, query: accountMe.query, suppressForceOffline: true });
    const results = await Promise.allSettled([send(), send()]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    const checks = await logged('tokenCheck');
    expect(checks).toHaveLength(1);
    expect(checks[0].headers).not.toHaveProperty(SKIP_TOKEN_GUARD_HEADER);
  });

  it('keeps the session headers away from a host other than the platform', async () => {
    const { api } = client();
    const foreign = platform.url.replace('127.0.0.1', 'localhost');
    await api.get(`${foreign}/base/theme/v1/list`).catch(() => undefined);
    const sent = ((await control('requests', 'GET')) as (LoggedRequest & { path: string })[]).find((r) => r.kind === 'rest');
    expect(sent?.headers).not.toHaveProperty('authorization');
    expect(sent?.headers).not.toHaveProperty('satoken');
    expect(sent?.headers).toHaveProperty('devicedata');
  });

  it('uploads a file as operations, map and one file entry', async () => {
    const { gql } = client();
    const file = new File(['hello'], 'hello.png', { type: 'image/png' });
    const form = new FormData();
    form.append('request.file', file);
    const entry = 'mutation UploadBroadcastAttachment($request: UploadBroadcastAttachmentRequest!) { uploadBroadcastAttachment(request: $request) { status success data { fileId } msg code timeCost } }';
    await gql.graphqlMultipartRequest({
      operationName: 'UploadBroadcastAttachment',
      query: entry,
      variables: { request: { file, messageType: 'Image' } },
      body: form,
    });
    const [sent] = await logged('UploadBroadcastAttachment');
    expect(sent.map).toEqual({ '0': ['variables.request.file'] });
    expect(sent.variables).toEqual({ request: { file: null, messageType: 'Image' } });
    expect(sent.files).toEqual([{ index: '0', path: 'variables.request.file', filename: 'hello.png', size: 5 }]);
  });

  it('forces a logout on a session-loss refusal unless the operation suppresses it', async () => {
    for (const operationName of ['SwitchTenant', 'AccountMe']) {
      await control('failures', 'POST', { kind: 'refusal', operationName, times: 1, msg: 'token expired', code: 'TOKEN_EXPIRED', status: 401 });
    }
    const { gql } = client();
    const before = loggedOut;
    const switchTenant = operationCatalogue.tenant.switchTenant;
    await gql.graphqlRequest({ operationName: 'SwitchTenant', query: switchTenant.query, variables: { tenantId: 'tenant-demo' }, suppressForceOffline: true });
    expect(loggedOut).toBe(before);
    await gql.graphqlRequest({ operationName: accountMe.operationName, query: accountMe.query });
    expect(loggedOut).toBe(before + 1);
    token = await loginDemoOwner();
  });

  it('fails "登录状态已失效，请重新登录" after a 401 whose token check finds the session gone', async () => {
    const { gql } = client();
    await gql.graphqlRequest({ operationName: 'Logout', query: operationCatalogue.accountLogin.logout.query });
    await control('failures', 'POST', { kind: 'http401', operationName: 'AccountMe', times: 1 });
    const before = loggedOut;
    await expect(
      gql.graphqlRequest({ operationName: accountMe.operationName, query: accountMe.query, suppressForceOffline: true }),
    ).rejects.toThrow('登录状态已失效，请重新登录');
    expect(loggedOut).toBe(before + 1);
    expect(await logged('tokenCheck')).toHaveLength(1);
    token = await loginDemoOwner();
  });

  // The failure text carries "403 Forbidden", so any HTTP 403 is a lost session.
  it.each([
    ['token rejected', 1],
    ['no permission', 1],
  ])('an HTTP 403 saying "%s" logs out %i time(s)', async (message, logouts) => {
    await control('failures', 'POST', { kind: 'http403', operationName: 'AccountMe', times: 1, msg: message });
    const { gql } = client();
    const before = loggedOut;
    await expect(gql.graphqlRequest({ operationName: accountMe.operationName, query: accountMe.query })).rejects.toThrow(
      `HTTP 请求失败：403 Forbidden：${message}`,
    );
    expect(loggedOut - before).toBe(logouts);
    if (logouts) token = await loginDemoOwner();
  });
});

describe('a refusal that answers an earlier session', () => {
  // The page signs in again while a request sent with the old token is still out; its refusal
  // then speaks of the old session and must leave the new one signed in.
  it.each([
    ['an envelope refusal', { kind: 'refusal', msg: '登录状态已失效，请重新登录', code: 'TOKEN_EXPIRED', status: 401 }],
    ['an HTTP 403', { kind: 'http403', msg: 'token rejected' }],
  ])('%s after a new sign-in logs nobody out', async (_label, failure) => {
    await control('failures', 'POST', { ...failure, operationName: 'AccountMe', times: 1 });
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const guard = new SessionGuard();
    const heldFetch = async (input: string, init: RequestInit): Promise<Response> => {
      const response = await pageFetch(input, init);
      await held;
      return response;
    };
    const api = new ApiClient({ baseUrl: platform.url, guard, fetch: heldFetch, trustedOrigins: new Set([platform.url]) });
    const gql = createGraphqlClient(() => ({ bffUrl: `${platform.url}/graphql`, api }));
    const before = loggedOut;
    const answer = gql.graphqlRequest<{ accountMe: Envelope }>({ operationName: accountMe.operationName, query: accountMe.query });
    await expect.poll(async () => (await logged('AccountMe')).length).toBe(1);
    const oldToken = token;
    token = await loginDemoOwner();
    expect(token).not.toBe(oldToken);
    release();
    const settled = await answer.then(
      async (data) => {
        // the caller's own refusal handling sees the same envelope
        await expect(throwEnvelopeError(data.accountMe, '讀取失敗')).rejects.toThrow('登录状态已失效，请重新登录');
        return 'answered';
      },
      () => 'failed',
    );
    expect(settled).toBe(failure.kind === 'refusal' ? 'answered' : 'failed');
    expect(loggedOut).toBe(before);
    // the same refusal for a request of the current session still ends it
    await control('failures', 'POST', { ...failure, operationName: 'AccountMe', times: 1 });
    await gql.graphqlRequest({ operationName: accountMe.operationName, query: accountMe.query }).catch(() => undefined);
    expect(loggedOut).toBe(before + 1);
    token = await loginDemoOwner();
  });
});

describe('inside the desktop shell', () => {
  const relayed: { url: string; method: string; headers?: Record<string, string>; body?: string }[] = [];
  const scope = globalThis as unknown as Record<string, unknown>;

  beforeAll(() => {
    // The shell's relay, performed here with Node's fetch as the shell performs it natively.
    scope.__LUMO_IPC__ = {
      invoke: async (cmd: string, args: { request: (typeof relayed)[number] }) => {
        if (cmd !== 'http_request') throw new Error(`unexpected command ${cmd}`);
        relayed.push(args.request);
        const response = await fetch(args.request.url, {
          method: args.request.method,
          headers: args.request.headers,
          body: args.request.body,
        });
        const headers: Record<string, string> = {};
        response.headers.forEach((value, name) => (headers[name] = value));
        return { status: response.status, statusText: response.statusText, headers, body: await response.text() };
      },
    };
  });

  afterAll(() => {
    delete scope.__LUMO_IPC__;
  });

  it('sends a GraphQL call through http_request and a file upload through the page fetch', async () => {
    const { gql } = client();
    const data = await gql.graphqlRequest<{ accountMe: { data: { accountId: string } } }>({
      operationName: accountMe.operationName,
      query: accountMe.query,
    });
    expect(data.accountMe.data.accountId).toBe('acc-demo-owner');
    expect(relayed).toHaveLength(1);
    expect(relayed[0]).toMatchObject({ url: `${platform.url}/graphql`, method: 'POST' });
    expect(JSON.parse(relayed[0].body ?? '')).toEqual({ query: accountMe.query, variables: {}, operationName: 'AccountMe' });
    expect(Object.keys(relayed[0].headers ?? {}).every((name) => name === name.toLowerCase())).toBe(true);

    const form = new FormData();
    form.append('request.file', new File(['x'], 'x.png', { type: 'image/png' }));
    await gql.graphqlMultipartRequest({
      operationName: 'SetServiceNumberAvatar',
      query: 'mutation SetServiceNumberAvatar($request: SetServiceNumberAvatarRequest!) { setServiceNumberAvatar(request: $request) { status success data msg code timeCost } }',
      variables: { request: { id: 'sn-demo-boss', file: form.get('request.file') } },
      body: form,
    });
    expect(relayed).toHaveLength(1);
    const [upload] = await logged('SetServiceNumberAvatar');
    expect(upload.map).toEqual({ '0': ['variables.request.file'] });
  });
});

