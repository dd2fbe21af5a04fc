import { afterEach, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { platformClient } from './graphqlLogin.mjs';

let platform;

const { post, login } = platformClient(() => platform.url);

const LIST =
  'query($t: String!) { tenantIntegrationApps(tenantId: $t) { success msg data { items { appId supportedEvents installation { integrationId status webhookUrl subscribedEvents } } } } }';
const INSTALL =
  'mutation($i: TenantIntegrationInstallInput!) { installTenantIntegrationApp(input: $i) { success msg data { integrationId status } } }';
const UPDATE =
  'mutation($i: TenantIntegrationUpdateInput!) { updateTenantIntegrationApp(input: $i) { success msg data { subscribedEvents webhookUrl } } }';
const SUSPEND = 'mutation($id: String!) { suspendTenantIntegration(integrationId: $id) { success msg data { status } } }';
const ICON = 'query($r: GetAvatarBase64Request!) { getAvatarBase64(request: $r) { success data } }';

const appsOf = async (gql) => (await gql(LIST, { t: 'tenant-demo' })).data.tenantIntegrationApps.data.items;

describe('integration apps', () => {
  beforeEach(async () => {
    platform = await startDevPlatform({ port: 0 });
  });
  afterEach(async () => {
    await platform.close();
  });

  it('seeds an app in every status with event names in mixed case', async () => {
    const apps = await appsOf(await login('912345678'));
    const statuses = apps.map((app) => app.installation?.status ?? null).sort();
    assert.deepEqual(statuses, [
      'Active', 'Disabled', 'Expired', 'Failed', 'Installing', 'Pending', 'Suspended', 'Uninstalling', null,
    ].sort());
    assert.ok(apps.some((app) => app.supportedEvents.includes('ServiceNumber.MemberAdded')));
  });

  it('answers only the tenant owner, with the refusal msg for anybody else', async () => {
    const agent = await login('912000111');
    const answer = (await agent(LIST, { t: 'tenant-demo' })).data.tenantIntegrationApps;
    assert.equal(answer.success, false);
    assert.equal(answer.msg, '只有團隊擁有者可以管理集成應用');
    const owner = await login('912345678');
    const [active] = (await appsOf(owner)).filter((app) => app.installation?.status === 'Active');
    const suspend = (await agent(SUSPEND, { id: active.installation.integrationId })).data.suspendTenantIntegration;
    assert.equal(suspend.success, false);
  });

  it('keeps a subscription pending until the control settles it; saved events are kept as sent', async () => {
    const owner = await login('912345678');
    const installed = (await owner(INSTALL, { i: { appId: 'crm-sync', tenantId: 'tenant-demo' } })).data
      .installTenantIntegrationApp;
    assert.equal(installed.data.status, 'Pending');
    const id = installed.data.integrationId;
    assert.equal((await owner(SUSPEND, { id })).data.suspendTenantIntegration.success, false);
    const settled = await post('/__control/integration-apps', { integrationId: id, status: 'Active' });
    assert.equal(settled.status, 'Active');
    assert.equal((await owner(SUSPEND, { id })).data.suspendTenantIntegration.data.status, 'Suspended');
    const events = ['session.message.created', 'Contact.Created'];
    const saved = (await owner(UPDATE, { i: { integrationId: id, webhookUrl: 'https://x.test/h', subscribedEvents: events } }))
      .data.updateTenantIntegrationApp;
    assert.deepEqual(saved.data.subscribedEvents, events);
    const refused = (await owner(UPDATE, { i: { integrationId: id, webhookUrl: 'javascript:1', subscribedEvents: events } }))
      .data.updateTenantIntegrationApp;
    assert.equal(refused.success, false);
  });

  it('serves the seeded icon file as image data', async () => {
    const owner = await login('912345678');
    const icon = (await owner(ICON, { r: { avatarId: 'file-icon-crm', size: 'm' } })).data.getAvatarBase64;
    assert.match(icon.data, /^data:image\/png;base64,/);
    assert.equal((await owner(ICON, { r: { avatarId: 'nope', size: 'm' } })).data.getAvatarBase64.success, false);
  });
});
