import { describe, expect, it } from 'vitest';
import { devPlatformOrigin, normalizeEnvironmentName, resolveAppEnvironment, webHostForEnvironment } from '../environment';

describe('environment names', () => {
  it.each([
    [' Dev-Local ', 'local'],
    ['staging', 'qa'],
    ['UAT', 'uat'],
    ['production', 'prod'],
    ['development', 'dev'],
    ['anything', 'dev'],
    ['', 'dev'],
  ])('%j normalises to %s', (name, expected) => expect(normalizeEnvironmentName(name)).toBe(expected));
});

describe('the dev platform origin a shell names', () => {
  it.each([
    ['a loopback origin of a test build', { VITE_LUMO_BUILD_PROFILE: 'test' }, 'http://127.0.0.1:41999', 'http://127.0.0.1:41999'],
    ['localhost in a development build', { VITE_LUMO_BUILD_PROFILE: 'development' }, 'http://localhost:5000', 'http://localhost:5000'],
    ['nothing named', { VITE_LUMO_BUILD_PROFILE: 'test' }, undefined, 'http://127.0.0.1:4180'],
    ['a production build', { VITE_LUMO_BUILD_PROFILE: 'production' }, 'http://127.0.0.1:41999', 'http://127.0.0.1:4180'],
    ['another host', { VITE_LUMO_BUILD_PROFILE: 'test' }, 'http://platform.example:4180', 'http://127.0.0.1:4180'],
    ['a path after the port', { VITE_LUMO_BUILD_PROFILE: 'test' }, 'http://127.0.0.1:4180/x', 'http://127.0.0.1:4180'],
    ['no port above 65535', { VITE_LUMO_BUILD_PROFILE: 'test' }, 'http://127.0.0.1:70000', 'http://127.0.0.1:4180'],
    ['no string', { VITE_LUMO_BUILD_PROFILE: 'test' }, { toString: (): string => 'http://127.0.0.1:1' }, 'http://127.0.0.1:4180'],
  ])('%s', (_label, build, given, origin) => expect(devPlatformOrigin(build, given)).toBe(origin));
});

describe('AppEnvironment', () => {
  it.each([
    ['prod build ignores a stored qa', { MODE: 'production' }, 'qa', 'prod'],
    ['dev build takes a stored qa', { VITE_LUMO_ENV: 'dev' }, 'qa', 'qa'],
    ['a stored name outside the five is ignored', { VITE_LUMO_ENV: 'dev' }, 'staging', 'dev'],
    ['the environment setting wins over the mode', { VITE_LUMO_ENV: 'uat', MODE: 'production' }, null, 'uat'],
  ])('%s', (_label, build, stored, appEnv) => {
    expect(resolveAppEnvironment(build, stored).appEnv).toBe(appEnv);
  });

  it('points a build without host settings at the dev platform server', () => {
    const env = resolveAppEnvironment({ MODE: 'production' }, null);
    expect(env).toMatchObject({
      buildAppEnv: 'prod',
      dataMode: 'real',
      enablePhoneLogin: false,
      apiBaseUrl: 'http://127.0.0.1:4180',
      bffBaseUrl: 'http://127.0.0.1:4180/graphql',
      socketUrl: 'http://127.0.0.1:4180/lumo',
      socketPath: '/socketio/socket.io',
    });
  });

  it.each([
    ['explicit GraphQL URL wins over the base URL', { VITE_BFF_GRAPHQL_URL: 'https://g.example/gql', VITE_BFF_BASE_URL: 'https://b.example' }, 'https://g.example/gql'],
    ['explicit base URL gets /graphql', { VITE_BFF_BASE_URL: 'https://b.example/' }, 'https://b.example/graphql'],
    ['the environment row otherwise', { VITE_LUMO_PROD_BFF_ORIGIN: 'https://bff.example' }, 'https://bff.example/graphql'],
  ])('%s', (_label, build, bff) => {
    expect(resolveAppEnvironment({ MODE: 'production', ...build }, null).bffBaseUrl).toBe(bff);
  });

  it('cuts trailing slashes of the API and socket URLs and reads the flags', () => {
    const env = resolveAppEnvironment(
      { VITE_API_BASE_URL: ' https://api.example// ', VITE_SOCKET_URL: 'https://api.example/lumo/', VITE_ENABLE_PHONE_LOGIN: 'On', VITE_DATA_MODE: 'sqlite' },
      null,
    );
    expect(env).toMatchObject({ apiBaseUrl: 'https://api.example', socketUrl: 'https://api.example/lumo', enablePhoneLogin: true, dataMode: 'sqlite' });
  });

  it.each([
    ['local', 'https://web-dev.example'],
    ['qa', 'https://web-qa.example'],
    ['nowhere', 'https://web.example'],
  ])('web host of %s is %s', (env, host) => {
    const build = {
      VITE_LUMO_DEV_WEB_ORIGIN: 'https://web-dev.example',
      VITE_LUMO_QA_WEB_ORIGIN: 'https://web-qa.example',
      VITE_LUMO_PROD_WEB_ORIGIN: 'https://web.example',
    };
    expect(webHostForEnvironment(build, env)).toBe(host);
  });
});
