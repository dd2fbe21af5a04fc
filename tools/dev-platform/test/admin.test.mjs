import { afterEach, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { platformClient } from './graphqlLogin.mjs';
import { adminData } from '../src/handlers/admin.mjs';

let platform;

const { post, login } = platformClient(() => platform.url);

const SN = 'sn-demo-boss';
const MEMBERS = 'query($r: ServiceNumberMemberListRequest!) { serviceNumberMemberList(request: $r) { data { items { memberId privilege } } } }';
const SET = 'mutation($r: SetMemberPrivilegeRequest!) { setMemberPrivilege(request: $r) { success msg data } }';
const DELETE = 'mutation($r: DeleteMembersRequest!) { deleteMembers(request: $r) { success msg data } }';
const QUOTA = 'query { tenantQuotaUsageOverview { success data } }';

const privileges = async (gql) => {
  const answer = await gql(MEMBERS, { r: { serviceNumberId: SN, refreshTime: 0, pageSize: 500 } });
  return Object.fromEntries(answer.data.serviceNumberMemberList.data.items.map((m) => [m.memberId, m.privilege]));
};

beforeEach(async () => {
  platform = await startDevPlatform({ port: 0 });
});
afterEach(async () => {
  await platform.close();
});

describe('service number members', () => {
  it('the owner promotes and demotes; the privilege is kept', async () => {
    const owner = await login('912345678');
    const promoted = await owner(SET, { r: { serviceNumberId: SN, memberId: 'emp-demo-agent', privilege: 'Manager' } });
    assert.equal(promoted.data.setMemberPrivilege.success, true);
    assert.equal((await privileges(owner))['emp-demo-agent'], 'Manager');
    await owner(SET, { r: { serviceNumberId: SN, memberId: 'emp-demo-agent', privilege: 'Common' } });
    assert.equal((await privileges(owner))['emp-demo-agent'], 'Common');
  });

  it('refuses what the caller may not do', async () => {
    const owner = await login('912345678');
    const agent = await login('912000111');
    const cases = [
      [agent, SET, { memberId: 'emp-demo-owner', privilege: 'Manager' }, 'setMemberPrivilege'],
      [owner, SET, { memberId: 'emp-demo-owner', privilege: 'Common' }, 'setMemberPrivilege'],
      [owner, SET, { memberId: 'emp-demo-agent', privilege: 'Owner' }, 'setMemberPrivilege'],
      [agent, DELETE, { memberIds: ['emp-demo-owner'] }, 'deleteMembers'],
    ];
    for (const [caller, query, request, field] of cases) {
      const answer = await caller(query, { r: { serviceNumberId: SN, ...request } });
      assert.equal(answer.data[field].success, false, JSON.stringify(request));
      assert.ok(answer.data[field].msg);
    }
    assert.deepEqual(await privileges(owner), {
      'emp-demo-owner': 'Owner',
      'emp-demo-agent': 'Member',
      'emp-demo-manager': 'Manager',
      'emp-demo-former': 'Common',
    });
    // a manager may remove Common members only, never the owner
    await owner(SET, { r: { serviceNumberId: SN, memberId: 'emp-demo-agent', privilege: 'Manager' } });
    const refused = await agent(DELETE, { r: { serviceNumberId: SN, memberIds: ['emp-demo-owner'] } });
    assert.equal(refused.data.deleteMembers.success, false);
  });

  it('a removed member leaves the list', async () => {
    const owner = await login('912345678');
    const removed = await owner(DELETE, { r: { serviceNumberId: SN, memberIds: ['emp-demo-agent'] } });
    assert.equal(removed.data.deleteMembers.data, true);
    assert.deepEqual(Object.keys(await privileges(owner)), ['emp-demo-owner', 'emp-demo-manager', 'emp-demo-former']);
  });

  it('keeps the row of a member who left, which no write can target; a control drops the owner row', async () => {
    const owner = await login('912345678');
    const list = await owner('query($r: ServiceNumberMemberListRequest!) { serviceNumberMemberList(request: $r) { data { items { memberId status } } } }', {
      r: { serviceNumberId: SN, refreshTime: 0, pageSize: 500 },
    });
    const former = list.data.serviceNumberMemberList.data.items.find((row) => row.memberId === 'emp-demo-former');
    assert.equal(former.status, 'Removed');
    const refused = await owner(DELETE, { r: { serviceNumberId: SN, memberIds: ['emp-demo-former'] } });
    assert.equal(refused.data.deleteMembers.msg, '成員不存在');
    const control = (body) =>
      fetch(`${platform.url}/__control/members`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    await control({ dropOwner: true });
    try {
      assert.equal('emp-demo-owner' in (await privileges(owner)), false);
      // the server still knows the owner: the owner's writes are allowed
      const promoted = await owner(SET, { r: { serviceNumberId: SN, memberId: 'emp-demo-agent', privilege: 'Manager' } });
      assert.equal(promoted.data.setMemberPrivilege.success, true);
    } finally {
      await control({ dropOwner: false });
    }
    assert.equal((await privileges(owner))['emp-demo-owner'], 'Owner');
  });

  it('answers the quota overview of the demo tenant', async () => {
    const owner = await login('912345678');
    const answer = await owner(QUOTA);
    const [item] = answer.data.tenantQuotaUsageOverview.data.items;
    assert.equal(item.code, 'EMPLOYEE_LIMIT');
    assert.equal(answer.data.tenantQuotaUsageOverview.data.authorized, false);
  });
});

describe('service number profile', () => {
  const UPDATE = 'mutation($r: UpdateServiceNumberRequest!) { updateServiceNumber(request: $r) { success msg data { id name description } } }';
  it('renames, keeps the description, refuses a blank name and other service numbers', async () => {
    const owner = await login('912345678');
    const renamed = await owner(UPDATE, { r: { id: SN, name: ' 新名稱 ' } });
    assert.deepEqual(renamed.data.updateServiceNumber.data, { id: SN, name: '新名稱', description: '示範團隊的商務號' });
    for (const r of [{ id: SN, name: '  ' }, { id: 'sn-partner-boss', name: 'x' }]) {
      assert.equal((await owner(UPDATE, { r })).data.updateServiceNumber.success, false);
    }
  });
});

describe('service settings records', () => {
  const CONFIG = 'query($r: ServiceNumberConfigItemRequest!) { serviceNumberConfigItem(request: $r) { success data } }';
  const SAVE_CONFIG = 'mutation($r: SaveServiceNumberConfigRequest!) { saveServiceNumberConfig(request: $r) { success msg data } }';
  const ROBOT = 'query($r: ServiceNumberRobotItemRequest!) { serviceNumberRobotItem(request: $r) { success data } }';
  const SAVE_ROBOT = 'mutation($r: SaveServiceNumberRobotRequest!) { saveServiceNumberRobot(request: $r) { success msg data } }';

  it('starts without records; the owner saves the records’ own fields, a Common member is refused', async () => {
    const owner = await login('912345678');
    const agent = await login('912000111');
    assert.equal((await owner(CONFIG, { r: { serviceNumberId: SN } })).data.serviceNumberConfigItem.data, null);
    assert.equal((await owner(ROBOT, { r: { serviceNumberId: SN } })).data.serviceNumberRobotItem.data, null);
    const config = { serviceNumberId: SN, workTime: '09:00-18:00', timeoutTime: 720, noticeType: [], useSatisfactionSurvey: true };
    assert.equal((await owner(SAVE_CONFIG, { r: config })).data.saveServiceNumberConfig.data, true);
    const stored = (await owner(CONFIG, { r: { serviceNumberId: SN } })).data.serviceNumberConfigItem.data;
    assert.equal(stored.workTime, '09:00-18:00');
    assert.equal(stored.timeoutTime, 720);
    const robot = { tenantId: 'tenant-demo', serviceNumberId: SN, useRobot: true, robotId: 'robot-1', sameQuestionCount: 3 };
    assert.equal((await owner(SAVE_ROBOT, { r: robot })).data.saveServiceNumberRobot.data.robotId, 'robot-1');

    const refused = await agent(SAVE_CONFIG, { r: { ...config, workTime: '00:00-01:00' } });
    assert.equal(refused.data.saveServiceNumberConfig.success, false);
    assert.equal((await owner(CONFIG, { r: { serviceNumberId: SN } })).data.serviceNumberConfigItem.data.workTime, '09:00-18:00');
    // the old shape is no longer accepted
    const old = await owner(SAVE_CONFIG, { r: { serviceNumberId: SN, config: {} } });
    assert.ok(old.errors?.length);
  });
});

const INVITE = 'query($r: CreateInvitationRequest!) { createInvitation(request: $r) { success msg data { code type expireTime } } }';
const VERIFY =
  'query($r: VerifyInvitationCodeRequest!) { verifyInvitationCode(request: $r) { success msg data { code tenantId serviceNumberId type } } }';

describe('invitations', () => {
  const invite = (gql) => gql(INVITE, { r: { type: 'JoinServiceNumber', tenantId: 'tenant-demo', serviceNumberId: SN } });
  const verify = async (gql, code) => (await gql(VERIFY, { r: { code } })).data.verifyInvitationCode;

  it('a new code retires the old one; Common members may not invite', async () => {
    const owner = await login('912345678');
    const first = (await invite(owner)).data.createInvitation;
    assert.equal(first.success, true);
    assert.match(first.data.code, /^[A-Z2-9]{8}$/);
    assert.equal(first.data.type, 'JoinServiceNumber');
    // a registered account is already in the demo tenant: the live code answers so
    const newcomer = await login('955000001');
    assert.equal((await verify(newcomer, first.data.code)).msg, 'Member already exists');

    const second = (await invite(owner)).data.createInvitation.data.code;
    assert.notEqual(second, first.data.code);
    assert.equal((await verify(newcomer, first.data.code)).msg, '邀請碼已失效');
    assert.equal((await verify(newcomer, second)).msg, 'Member already exists');

    const refused = (await invite(await login('912000111'))).data.createInvitation;
    assert.equal(refused.success, false);
  });

  it('over the employee quota without authorisation a code needs the authorisation', async () => {
    const owner = await login('912345678');
    const quota = adminData(platform.store).quota;
    Object.assign(quota.items[0], { used: 5, limit: 5, remaining: 0 });
    const refused = (await invite(owner)).data.createInvitation;
    assert.equal(refused.msg, '員工配額已滿，請先完成點數扣點授權');
    quota.authorized = true;
    assert.equal((await invite(owner)).data.createInvitation.success, true);
  });
});

describe('channels', () => {
  const call = (name, type = 'mutation') => {
    const field = name.charAt(0).toLowerCase() + name.slice(1);
    return `${type}($r: ${name}Request!) { ${field}(request: $r) { success msg data } }`;
  };
  const LIST = 'query($r: PersonalTenantChannelListRequest!) { personalTenantChannelList(request: $r) { data } }';
  const channels = async (gql) => (await gql(LIST, { r: { tenantId: 'tenant-demo' } })).data.personalTenantChannelList.data;
  const LINE = { providerId: 'p1', channelId: 'c1', channelSecret: 's1' };

  it('LINE OA needs LINE Login, and LINE Login leaves only after LINE OA', async () => {
    const owner = await login('912345678');
    const unbindLogin = () => owner(call('UnbindLineLoginChannel'), { r: { serviceNumberId: 'sn-demo-official' } });
    assert.equal((await unbindLogin()).data.unbindLineLoginChannel.msg, '請先解除 LINE OA 綁定');
    await owner(call('UnbindLineChannel'), { r: { serviceNumberId: SN } });
    assert.equal((await unbindLogin()).data.unbindLineLoginChannel.success, true);
    const refused = await owner(call('BindLineChannel'), { r: { ...LINE, serviceNumberId: SN } });
    assert.equal(refused.data.bindLineChannel.msg, '請先綁定 LINE Login');
    await owner(call('BindLineLoginChannel'), { r: { ...LINE, serviceNumberId: 'sn-demo-official' } });
    assert.equal((await owner(call('BindLineChannel'), { r: { ...LINE, serviceNumberId: SN } })).data.bindLineChannel.data, true);
    const now = await channels(owner);
    assert.equal(now.line.channelId, 'c1');
    assert.equal(now.lineLogin.channelId, 'c1');
    const agent = await login('912000111');
    const common = await agent(call('UnbindLineChannel'), { r: { serviceNumberId: SN } });
    assert.equal(common.data.unbindLineChannel.success, false);
  });

  it('a Meta session stays pending until the control settles it', async () => {
    const owner = await login('912345678');
    const created = (await owner(call('CreateMetaOAuthSession'), { r: { channel: 'facebook', serviceNumberId: SN } })).data
      .createMetaOAuthSession.data;
    assert.match(created.authorizeUrl, /\/meta\/authorize\?state=[0-9a-f]{24}$/);
    const page = await fetch(created.authorizeUrl.replace(/^http:\/\/[^/]+/, platform.url));
    assert.equal(page.status, 200);
    const poll = async () => (await owner(call('PollMetaOAuthSession', 'query'), { r: { state: created.state } })).data.pollMetaOAuthSession.data;
    assert.equal((await poll()).status, 'Pending');
    await post('/__control/meta', { outcome: 'complete' });
    const done = await poll();
    assert.equal(done.status, 'Completed');
    assert.equal(done.accounts[0].id, 'facebook-page-1');
  });
});
