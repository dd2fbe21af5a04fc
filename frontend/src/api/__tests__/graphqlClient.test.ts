import { describe, expect, it } from 'vitest';
import { ApiClient } from '../apiClient';
import { createGraphqlClient } from '../graphqlClient';
import { SessionGuard } from '../sessionGuard';

function clientAnswering(body: string) {
  const api = new ApiClient({
    baseUrl: 'http://127.0.0.1:1',
    guard: new SessionGuard(),
    commonHeaders: async () => ({}),
    trustedOrigins: new Set(['http://127.0.0.1:1']),
    fetch: async () => new Response(body, { status: 200, headers: { 'content-type': 'application/json' } }),
  });
  return createGraphqlClient(() => ({ bffUrl: 'http://127.0.0.1:1/graphql', api }));
}

describe('graphqlRequest answers', () => {
  it.each([
    ['joins the errors\' messages', '{"errors":[{"message":"a"},{"message":"b"}]}', 'a\nb'],
    ['fails without data', '{"data":null}', 'BFF 返回为空'],
  ])('%s', async (_label, body, message) => {
    const gql = clientAnswering(body);
    await expect(
      gql.graphqlRequest({ operationName: 'RuntimeConfig', query: 'q', headers: { 'x-no-auth': 'true' }, suppressForceOffline: true }),
    ).rejects.toThrow(message);
  });

  it('reads a body with an invalid escape', async () => {
    const gql = clientAnswering('{"data":{"runtimeConfig":{"success":true,"data":{"universalLinkHost":"a\\\\qb\\q"}}}}');
    const data = await gql.graphqlRequest<{ runtimeConfig: { data: { universalLinkHost: string } } }>({
      operationName: 'RuntimeConfig',
      query: 'q',
      headers: { 'x-no-auth': 'true' },
    });
    expect(data.runtimeConfig.data.universalLinkHost).toBe('a\\qb\\q');
  });

  it('refuses a guarded request without a token before sending', async () => {
    const gql = clientAnswering('{"data":{}}');
    await expect(gql.graphqlRequest({ operationName: 'AccountMe', query: 'q', suppressForceOffline: true })).rejects.toThrow(
      '登录状态未就绪，请重新登录',
    );
  });
});
