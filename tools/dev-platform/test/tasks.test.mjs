// The task and memo operations of the dev platform: who sees which task, a dissolved task, and
// UpdateTodo keeping or reopening a done memo.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDevPlatform } from '../src/app.mjs';
import { DEMO_OTP } from '../src/store.mjs';

let platform;

const post = (path, body, headers = {}) =>
  fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });

async function gql(token, operationName, query, variables = {}) {
  const response = await post(
    '/graphql',
    { query, variables, operationName },
    { authorization: `Bearer ${token}` },
  );
  return (await response.json()).data;
}

async function login(mobile) {
  const otp = await post('/graphql', {
    operationName: 'RequestLoginOtp',
    query:
      'mutation RequestLoginOtp($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
    variables: { r: { countryCode: '+886', mobile } },
  }).then((r) => r.json());
  const result = await post('/graphql', {
    operationName: 'LoginWithOtp',
    query:
      'mutation LoginWithOtp($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }',
    variables: {
      r: {
        onceToken: otp.data.requestLoginOtp.data.onceToken,
        checkCode: DEMO_OTP,
      },
    },
  }).then((r) => r.json());
  return result.data.loginWithOtp.data.tokenId;
}

const BUSINESS_LIST =
  'query BusinessList($request: BusinessListRequest) { businessList(request: $request) { success data { refreshTime hasNextPage items { id businessId businessStatus status unreadCount } } } }';
const DELETE_BUSINESS =
  'mutation DeleteBusiness($id: String!) { deleteBusiness(deleteBusinessId: $id) { success data code msg } }';
const UPDATE_TODO =
  'mutation UpdateTodo($request: UpdateTodoRequest!) { updateTodo(request: $request) { success data } }';
const GET_TODO = 'query GetTodo($id: String!) { getTodo(id: $id) { success data { id status } } }';

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());

describe('tasks and memos', () => {
  it('lists each account its own tasks, archived ones included', async () => {
    const owner = await login('0912345678');
    const agent = await login('0912000111');
    const ids = async (token) =>
      (await gql(token, 'BusinessList', BUSINESS_LIST, { request: { pageSize: 500 } })).businessList.data.items.map((t) => t.id);
    assert.ok(!(await ids(owner)).includes('task-room-1008'));
    assert.ok((await ids(agent)).includes('task-room-1008'));
    assert.ok((await ids(owner)).includes('task-room-1004'));
  });

  it('answers a second DeleteBusiness with ALREADY_DELETED', async () => {
    const owner = await login('0912345678');
    const first = (await gql(owner, 'DeleteBusiness', DELETE_BUSINESS, { id: 'BIZ-1003' })).deleteBusiness;
    const second = (await gql(owner, 'DeleteBusiness', DELETE_BUSINESS, { id: 'BIZ-1003' })).deleteBusiness;
    assert.equal(first.data, true);
    assert.deepEqual([second.success, second.code], [false, 'ALREADY_DELETED']);
  });

  it('keeps a done memo done through UpdateTodo unless the switch reopens it', async () => {
    const owner = await login('0912345678');
    const status = async () => (await gql(owner, 'GetTodo', GET_TODO, { id: 'memo-done' })).getTodo.data.status;
    await gql(owner, 'UpdateTodo', UPDATE_TODO, { request: { id: 'memo-done', title: '改過' } });
    assert.equal(await status(), 'Done');
    await post('/__control/memo/switches', { reopenOnUpdate: true });
    await gql(owner, 'UpdateTodo', UPDATE_TODO, { request: { id: 'memo-done', title: '再改' } });
    assert.equal(await status(), 'Progress');
  });
});
