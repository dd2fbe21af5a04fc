import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { io } from 'socket.io-client';
import { startDevPlatform } from '../src/app.mjs';
import { REQUEST_LOG_LIMIT } from '../src/control.mjs';
import { DEMO_OTP } from '../src/store.mjs';

let platform;

const post = (path, body, headers = {}) =>
  fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });

const gql = async (operationName, query, variables = {}, headers = {}) => {
  const response = await post('/graphql', { query, variables, operationName }, headers);
  return { status: response.status, body: await response.json() };
};

const ACCOUNT_ME = 'query AccountMe { accountMe { status success data { accountId email } msg code timeCost } }';

async function login() {
  const otp = await gql(
    'RequestLoginOtp',
    'mutation RequestLoginOtp($requestLoginOtpRequest2: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $requestLoginOtpRequest2) { success data { onceToken } } }',
    { requestLoginOtpRequest2: { countryCode: '+886', mobile: '0912345678' } },
  );
  const result = await gql(
    'LoginWithOtp',
    'mutation LoginWithOtp($request: LoginWithOtpRequest!) { loginWithOtp(request: $request) { success data { tokenId accountId } } }',
    { request: { onceToken: otp.body.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP } },
  );
  return result.body.data.loginWithOtp.data.tokenId;
}

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(async () => {
  await platform.close();
});

describe('GraphQL gateway', () => {
  it('logs the demo owner in and answers AccountMe in the envelope', async () => {
    const token = await login();
    const { body } = await gql('AccountMe', ACCOUNT_ME, {}, { authorization: `Bearer ${token}` });
    assert.equal(body.data.accountMe.success, true);
    assert.deepEqual(body.data.accountMe.data, { accountId: 'acc-demo-owner', email: 'owner@demo.lumo.test' });
    assert.deepEqual(Object.keys(body.data.accountMe), ['status', 'success', 'data', 'msg', 'code', 'timeCost']);
  });

  it('refuses a guarded operation without a session and answers tokenCheck false', async () => {
    const me = await gql('AccountMe', ACCOUNT_ME);
    assert.equal(me.body.data.accountMe.success, false);
    assert.equal(me.body.data.accountMe.code, 'UNAUTHORIZED');
    const check = await gql('tokenCheck', 'query tokenCheck { tokenCheck { success data } }', {}, { satoken: 'nope' });
    assert.deepEqual(check.body.data.tokenCheck, { success: true, data: false });
  });

  it('answers operations without a handler with an honest refusal', async () => {
    const token = await login();
    const { body } = await gql('CheckVersion', 'query CheckVersion { checkVersion { success data { version } } }', {}, { satoken: token });
    assert.equal(body.data.checkVersion.success, true);
    const other = await gql('ExitTenant', 'mutation ExitTenant { exitTenant { success code } }', {}, { satoken: token });
    assert.deepEqual(other.body.data.exitTenant, { success: false, code: 'NOT_IMPLEMENTED' });
  });

  it('answers CheckVersion with the release posted through control, its package behind the redirect', async () => {
    const token = await login();
    const content = Buffer.from('package bytes');
    const posted = await post('/__control/release', {
      version: '5.1.17',
      upgradeKind: 'Force',
      description: '<p>new</p>',
      fileName: 'LumoDesktop-5.1.17.deb',
      contentBase64: content.toString('base64'),
    });
    const { fileId } = await posted.json();
    const { body } = await gql(
      'CheckVersion',
      'query CheckVersion { checkVersion { success data { version upgradeKind description fileId sha256 } } }',
      {},
      { satoken: token },
    );
    assert.deepEqual(body.data.checkVersion.data, {
      version: '5.1.17',
      upgradeKind: 'Force',
      description: '<p>new</p>',
      fileId,
      sha256: createHash('sha256').update(content).digest('hex'),
    });
    const redirect = await fetch(`${platform.url}/base/attachment/v1/file/download/redirect/url/${fileId}`, {
      headers: { authorization: `Bearer ${token}` },
    });
    const { data } = await redirect.json();
    assert.equal(data.sha256, createHash('sha256').update(content).digest('hex'));
    assert.deepEqual(Buffer.from(await (await fetch(data.url)).arrayBuffer()), content);
  });

  it('rejects a document that does not validate against the schema', async () => {
    const { body } = await gql('AccountMe', 'query AccountMe { accountMe { nope } }');
    assert.match(body.errors[0].message, /Cannot query field "nope"/);
  });
});

describe('failure modes', () => {
  const cases = [
    ['refusal', { kind: 'refusal', operationName: 'RuntimeConfig', msg: '維護中', code: 'MAINTENANCE' }, (r) => {
      assert.equal(r.status, 200);
      assert.equal(r.body.data.runtimeConfig.success, false);
      assert.equal(r.body.data.runtimeConfig.msg, '維護中');
    }],
    ['errors', { kind: 'errors', operationName: 'RuntimeConfig', msg: 'boom' }, (r) => {
      assert.deepEqual(r.body.errors, [{ message: 'boom' }]);
    }],
    ['http401', { kind: 'http401', operationName: 'RuntimeConfig' }, (r) => assert.equal(r.status, 401)],
    ['http403', { kind: 'http403', operationName: 'RuntimeConfig' }, (r) => assert.equal(r.status, 403)],
  ];
  for (const [label, failure, check] of cases) {
    it(`applies ${label} once and then answers normally`, async () => {
      await post('/__control/failures', { ...failure, times: 1 });
      const query = 'query RuntimeConfig { runtimeConfig { success msg data { aicardEnabled } } }';
      check(await gql('RuntimeConfig', query));
      const again = await gql('RuntimeConfig', query);
      assert.equal(again.body.data.runtimeConfig.success, true);
    });
  }

  it('keeps a request log without the bodies of other requests mixed in', async () => {
    await fetch(`${platform.url}/__control/requests`, { method: 'DELETE' });
    await gql('RuntimeConfig', 'query RuntimeConfig { runtimeConfig { success } }', {}, { 'x-trace-id': 'T1' });
    const log = await (await fetch(`${platform.url}/__control/requests`)).json();
    assert.equal(log.length, 1);
    assert.equal(log[0].operationName, 'RuntimeConfig');
    assert.equal(log[0].headers['x-trace-id'], 'T1');
  });

  it('keeps only the latest entries of the request log', async () => {
    await fetch(`${platform.url}/__control/requests`, { method: 'DELETE' });
    for (let i = 0; i < REQUEST_LOG_LIMIT + 5; i += 1) platform.control.log({ kind: 'probe', n: i });
    const log = await (await fetch(`${platform.url}/__control/requests`)).json();
    assert.equal(log.length, REQUEST_LOG_LIMIT);
    assert.equal(log[0].n, 5);
    assert.equal(log.at(-1).n, REQUEST_LOG_LIMIT + 4);
  });
});

describe('control paths', () => {
  it('send no CORS headers and refuse requests made by a web page', async () => {
    const plain = await fetch(`${platform.url}/__control/requests`);
    assert.equal(plain.status, 200);
    assert.equal(plain.headers.get('access-control-allow-origin'), null);
    const preflight = await fetch(`${platform.url}/__control/qr`, {
      method: 'OPTIONS',
      headers: { origin: 'http://evil.example', 'access-control-request-method': 'POST' },
    });
    assert.equal(preflight.headers.get('access-control-allow-origin'), null);
    for (const [method, path] of [['GET', '/__control/requests'], ['POST', '/__control/qr'], ['DELETE', '/__control/failures']]) {
      const response = await fetch(`${platform.url}${path}`, { method, headers: { origin: 'http://localhost:5173' }, body: method === 'POST' ? '{}' : undefined });
      assert.equal(response.status, 403, `${method} ${path}`);
      assert.equal(response.headers.get('access-control-allow-origin'), null);
    }
    // The platform's own paths keep answering pages of other origins.
    const graphql = await fetch(`${platform.url}/graphql`, { method: 'OPTIONS', headers: { origin: 'http://localhost:5173' } });
    assert.equal(graphql.headers.get('access-control-allow-origin'), 'http://localhost:5173');
  });
});

describe('socket.io channel', () => {
  it('answers auth:login with a bad token with auth:error', async () => {
    const socket = io(`${platform.url}/lumo`, { path: '/socketio/socket.io', transports: ['websocket'] });
    const error = await new Promise((resolve) => {
      socket.on('auth:error', resolve);
      socket.emit('auth:login', { tokenId: 'bad', tenantId: 'tenant-demo', deviceId: 'd' });
    });
    socket.close();
    assert.equal(error.code, 'UNAUTHORIZED');
  });
});

describe('REST paths', () => {
  it('uploads a message file and serves it back by id', async () => {
    const token = await login();
    const form = new FormData();
    form.append('file', new Blob(['abc'], { type: 'text/plain' }), 'a.txt');
    form.append('messageType', 'File');
    const upload = await (await fetch(`${platform.url}/base/attachment/v2/message/upload`, { method: 'POST', body: form, headers: { satoken: token } })).json();
    assert.equal(upload.success, true);
    const download = await post('/base/attachment/v1/file/download', { fileId: upload.data.fileId, isDownloadThumbnail: false }, { satoken: token });
    assert.equal(await download.text(), 'abc');
  });
});
