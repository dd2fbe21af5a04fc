// One GraphQL call from the main window's page through the native HTTP relay to the dev platform
// server; the server's request log shows what arrived.
//   node graphql_relay_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';

import { LumoApp, startDevPlatform } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: graphql_relay_test.mjs <LumoDesktop> <repository root>');

let app;
let platform;
before(async () => {
  platform = await startDevPlatform(repoRoot);
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

it('relays RuntimeConfig to the platform and gives the whole answer back', async () => {
  const query = 'query RuntimeConfig { runtimeConfig { status success msg code data { universalLinkHost } } }';
  const response = await app.value('http_request', {
    request: {
      url: `${platform.base}/graphql`,
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-trace-id': 'e2e-trace-1', 'x-lumo-client': 'desktop-e2e' },
      body: JSON.stringify({ operationName: 'RuntimeConfig', query, variables: { probe: 'v1' } }),
    },
  });
  assert.equal(response.status, 200);
  const envelope = JSON.parse(response.body).data.runtimeConfig;
  assert.equal(envelope.success, true);
  assert.equal(envelope.status, 200);
  assert.ok('data' in envelope && 'msg' in envelope && 'code' in envelope, JSON.stringify(envelope));

  // The application's own start-up asks the platform too; the relayed request is the one that
  // carries this test's trace id, and it reaches the platform exactly once.
  const logged = (await platform.requests()).filter(
    (entry) => entry.kind === 'graphql' && entry.headers?.['x-trace-id'] === 'e2e-trace-1',
  );
  assert.equal(logged.length, 1);
  const [entry] = logged;
  assert.equal(entry.method, 'POST');
  assert.equal(entry.path, '/graphql');
  assert.equal(entry.operationName, 'RuntimeConfig');
  assert.deepEqual(entry.variables, { probe: 'v1' });
  assert.equal(entry.headers['x-trace-id'], 'e2e-trace-1');
  assert.equal(entry.headers['x-lumo-client'], 'desktop-e2e');
  assert.match(entry.headers['content-type'], /^application\/json/);
});
