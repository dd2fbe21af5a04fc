// The socket session of a signed-in demo owner against the in-process dev platform: replay,
// recovery after a cut, the force-offline notice, the tenant notices and the memo sync.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '@/auth/authStore';
import { useTokenChecks } from '@/auth/useTokenChecks';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { subscribeClientChanges } from '@/crm/clientChanges';
import { installCustomerPushes } from '@/crm/customerPushes';
import { installTenantPushes } from '@/tenant/tenantPushes';
import { installMemoPushes } from '@/todos/memoPushes';
import { whenSessionSyncsIdle } from '@/db/sessionDataLayer';
import { installRealtime } from '@/sync/installRealtime';
import { RECOVERY_COOLDOWN_MS } from './recoveryCoordinator';
import type { SocketClient } from './socketClient';
import type { SocketEnvelope } from './socketEnvelope';
import { triggerSocketRecovery, useSocketClientForTests } from './socketSession';
import { platformPage, push, socketLog, testSocketClient, waitFor } from './testSupport';

const devPlatform = withDevPlatform();
const OWNER = 'acc-demo-owner';
const ONLINE_ID = 'online-demo-owner';
let platform: DevPlatform;
let shell: FakeShell;
let client: SocketClient;

const ownerRows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-demo-owner');
// A trigger starts a run only once the cool-down since the last run's recorded start has passed.
const cooledDown = () =>
  waitFor(() => {
    const [last] = ownerRows(
      "SELECT last_sync_at FROM sync_metadata WHERE entity = 'socket.recovery.lastConnectAt'",
    ) as Array<{ last_sync_at: number }>;
    return last !== undefined && Date.now() - Number(last.last_sync_at) > RECOVERY_COOLDOWN_MS;
  });
const offlineItems = () => control<unknown[]>(platform, `offline?onlineId=${ONLINE_ID}`);
const notice = (code: string, event: string, content: Record<string, unknown>) => ({
  name: 'Lumo.Notice',
  code,
  event,
  tenantId: 'tenant-demo',
  content: { tenantId: 'tenant-demo', ...content },
});

async function signIn(): Promise<void> {
  await signInWithOtp();
  await waitFor(() => client.getConnectionState() === 'connected');
  // the first run after a session start only clears the queue
  await waitFor(
    () =>
      ownerRows("SELECT 1 FROM sync_metadata WHERE last_sync_version = 'socket-connect:clean-only'")
        .length === 1,
  );
}

beforeEach(async () => {
  platform = devPlatform();
  shell = await platformPage(platform, () => {
    client = testSocketClient(platform, { reconnectionDelay: 100, reconnectionDelayMax: 300 });
    useSocketClientForTests(client);
    installRealtime();
    installCustomerPushes();
    installTenantPushes();
    installMemoPushes();
  });
  await control(platform, 'socket/restore', 'POST');
  await control(platform, 'offline/page-size', 'POST', { pageSize: 100 });
  await control(platform, 'requests', 'DELETE');
}, 30000);

afterEach(() => {
  client.disconnect();
});

describe('offline replay', { timeout: 20000 }, () => {
  it('dispatches in time and sequence order, once per item, skips bad items and cleans every page', async () => {
    await signIn();
    const item = (id: string, createTime: number, sequence: number, data: unknown) => ({
      id,
      key: ONLINE_ID,
      createTime,
      sequence,
      data: typeof data === 'string' ? data : JSON.stringify(data),
    });
    const env = (event: string, extra = {}) => ({
      name: 'Lumo.Message',
      code: 'Probe',
      event,
      ...extra,
    });
    await control(platform, 'offline/page-size', 'POST', { pageSize: 2 });
    await control(platform, 'requests', 'DELETE');
    await control(platform, 'offline/seed', 'POST', {
      onlineId: ONLINE_ID,
      items: [
        item('i3', 20, 2, env('third')),
        item('i2', 20, 1, env('second')),
        item('i1', 10, 5, env('first')),
        item('bad', 30, 0, '{not json'),
        item('other', 40, 0, env('other-tenant', { tenantId: 'tenant-partner' })),
        item('i1', 50, 5, env('first')),
        item('i4', 60, 0, env('fourth')),
      ],
    });
    const seen: SocketEnvelope[] = [];
    client.on('socket:message', () => {
      throw new Error('a broken listener');
    });
    client.on('socket:message', (envelope) => {
      if (envelope.code === 'Probe') seen.push(envelope);
    });
    const errors = vi.spyOn(console, 'error');
    await triggerSocketRecovery('foreground', { force: true });
    expect(seen.map((e) => e.event)).toEqual(['first', 'second', 'third', 'fourth']);
    expect(seen[0]).toMatchObject({ isOff: true, eventTime: 10, sequence: 5 });
    expect(errors).toHaveBeenCalledWith('[Realtime]', 'error parse offline replay item', {
      itemId: 'bad',
    });
    expect(await offlineItems()).toEqual([]);
    const cleans = await requestsOf(platform, 'OfflineMessageClean');
    expect(
      cleans.map((c) => (c.variables?.request as { refreshTime: number }).refreshTime),
    ).toEqual([20, 40, 60]);
    expect(
      ownerRows(
        "SELECT last_sync_at FROM sync_metadata WHERE entity = 'socket.recovery.lastOfflineRefreshTime.online-demo-owner'",
      ),
    ).toEqual([{ last_sync_at: 60 }]);
  });
});

describe('recovery after a cut', { timeout: 20000 }, () => {
  it('reconnects by itself, logs in again and stores what changed meanwhile', async () => {
    await signIn();
    let customerViewsTold = 0;
    const unsubscribe = subscribeClientChanges(() => (customerViewsTold += 1));
    await control(platform, 'socket/cut', 'POST', { mode: 'transport' });
    await waitFor(() => client.getConnectionState() !== 'connected');
    await control(platform, 'memo', 'POST', {
      accountId: OWNER,
      memo: { id: 'memo-cut', content: '斷線時的備忘' },
    });
    await control(platform, 'favorite', 'POST', {
      accountId: OWNER,
      objectId: 'client-9',
      serviceNumberId: 'sn-demo-boss',
    });
    // a change no notice tells: only the run's chat-room refresh brings it
    await control(platform, 'chat/room', 'PATCH', {
      roomId: 'room-svc-active-01',
      fields: {
        contactInfo: { id: 'contact-room-svc-active-01', name: '斷線時改名的客戶', alias: [] },
      },
    });
    expect(await offlineItems()).toHaveLength(2);
    // past the cool-down of the start's own run
    await cooledDown();
    await control(platform, 'socket/restore', 'POST');
    await waitFor(
      () =>
        ownerRows(
          "SELECT 1 FROM sync_metadata WHERE entity = 'socket.recovery.lastRunAt' AND last_sync_version = 'socket-reconnect'",
        ).length === 1,
      10000,
    );
    await waitFor(() => ownerRows("SELECT 1 FROM todos WHERE id = 'memo-cut'").length === 1);
    expect(ownerRows("SELECT title, status, tenant_id FROM todos WHERE id = 'memo-cut'")).toEqual([
      { title: '斷線時的備忘', status: 'Progress', tenant_id: 'tenant-demo' },
    ]);
    expect(
      ownerRows(
        "SELECT user_id, service_number_id, client_id FROM client_favorites WHERE client_id = 'client-9'",
      ),
    ).toEqual([{ user_id: OWNER, service_number_id: 'sn-demo-boss', client_id: 'client-9' }]);
    expect(
      ownerRows(
        "SELECT 1 FROM sync_metadata WHERE entity = 'socket.recovery.lastOfflineRefreshTime.online-demo-owner'",
      ),
    ).toHaveLength(1);
    await waitFor(
      () =>
        ownerRows(
          "SELECT 1 FROM chat_rooms WHERE id = 'room-svc-active-01' AND name = '斷線時改名的客戶'",
        ).length === 1,
    );
    expect(ownerRows('SELECT * FROM sync_queue')).toEqual([]);
    expect(await offlineItems()).toEqual([]);
    expect(await socketLog(platform, 'auth:login')).toHaveLength(2);
    // the pushed favourite, and the customer refresh of the recovery run
    expect(customerViewsTold).toBeGreaterThanOrEqual(1);
    unsubscribe();
  });

  it('logs out on a force-offline notice named "Notice"', async () => {
    await signIn();
    await push(platform, OWNER, { name: 'Notice', code: 'SocketIO', event: 'ForceOffline' });
    await waitFor(() => !useAuthStore.getState().isAuthenticated);
    expect(client.getConnectionState()).toBe('disconnected');
  });
});

describe('tenant notices', () => {
  const tenants = () => useAuthStore.getState().tenantContext?.tenants.map((t) => t.id);
  const current = () => useAuthStore.getState().tenantContext?.currentTenantId;

  it('switches away from a deleted current tenant, drops a deleted other one, and logs out after the last', async () => {
    await signIn();
    expect(tenants()).toEqual(['tenant-demo', 'tenant-partner']);
    await push(
      platform,
      OWNER,
      notice('Employee', 'Delete', { accountId: OWNER, employeeId: 'emp-demo-owner' }),
    );
    await waitFor(() => current() === 'tenant-partner');
    await waitFor(() => client.getConnectionState() === 'connected');
    expect((await socketLog(platform, 'auth:login')).at(-1)?.payload?.tenantId).toBe(
      'tenant-partner',
    );
    await push(platform, OWNER, notice('Tenant', 'Delete', { tenantId: 'tenant-demo' }));
    await waitFor(() => tenants()?.length === 1);
    expect(tenants()).toEqual(['tenant-partner']);
    await waitFor(() => client.getConnectionState() === 'connected');
    await push(platform, OWNER, {
      ...notice('Tenant', 'Delete', { tenantId: 'tenant-partner' }),
      tenantId: 'tenant-partner',
    });
    await waitFor(() => !useAuthStore.getState().isAuthenticated);
  });
});

describe('a colleague joining', { timeout: 20000 }, () => {
  it('refreshes the current tenant: business account, conversations and colleagues', async () => {
    await signIn();
    await whenSessionSyncsIdle();
    ownerRows('DELETE FROM business_accounts');
    ownerRows('DELETE FROM tenant_conversations');
    ownerRows('DELETE FROM tenant_employees');
    await push(platform, OWNER, notice('Employee', 'Join', { accountId: 'acc-somebody-new' }));
    await waitFor(() => ownerRows('SELECT 1 FROM business_accounts').length === 1);
    expect(ownerRows('SELECT id, name FROM business_accounts')).toEqual([
      { id: 'sn-demo-boss', name: 'Lumo 示範商務號' },
    ]);
    expect(
      ownerRows("SELECT id FROM tenant_employees WHERE tenant_id = 'tenant-demo' ORDER BY id"),
    ).toEqual([{ id: 'emp-demo-agent' }, { id: 'emp-demo-owner' }]);
    expect(ownerRows('SELECT COUNT(*) AS n FROM tenant_conversations')).not.toEqual([{ n: 0 }]);
  });
});

describe('memo synchronisation', { timeout: 20000 }, () => {
  it('fills the memos at the first login and asks from the cursor at the next start', async () => {
    await control(platform, 'memo', 'POST', {
      accountId: OWNER,
      memo: { id: 'memo-a', content: 'A' },
    });
    await control(platform, 'memo', 'POST', {
      accountId: OWNER,
      memo: { id: 'memo-b', content: 'B', status: 'Done' },
    });
    await signIn();
    const memos = "SELECT id, status FROM todos WHERE id IN ('memo-a', 'memo-b') ORDER BY id";
    await waitFor(() => ownerRows(memos).length === 2);
    expect(ownerRows(memos)).toEqual([
      { id: 'memo-a', status: 'Progress' },
      { id: 'memo-b', status: 'Done' },
    ]);
    const [cursor] = ownerRows(
      "SELECT value FROM user_config WHERE key = 'sync.cursor.todos.todoList:tenant-demo:acc-demo-owner'",
    );
    expect(Number(cursor.value)).toBeGreaterThan(0);
    const [first] = await requestsOf(platform, 'GetTodoList');
    expect(first.variables).toEqual({ request: { pageSize: 500, refreshTime: 0 } });
    await control(platform, 'failures', 'POST', {
      kind: 'stall',
      operationName: 'GetTodoList',
      times: 1,
    });
    await control(platform, 'requests', 'DELETE');
    await triggerSocketRecovery('foreground', { force: true });
    const [next] = await requestsOf(platform, 'GetTodoList');
    expect(next.variables).toEqual({
      request: { pageSize: 500, refreshTime: Number(cursor.value) },
    });
    // a stalled answer leaves the cursor where it was
    expect(
      ownerRows(
        "SELECT value FROM user_config WHERE key = 'sync.cursor.todos.todoList:tenant-demo:acc-demo-owner'",
      ),
    ).toEqual([cursor]);
  });
});

describe('triggers while signed in', { timeout: 20000 }, () => {
  const runs = () =>
    ownerRows(
      "SELECT last_sync_version AS reason FROM sync_metadata WHERE entity = 'socket.recovery.lastConnectAt'",
    );

  it('runs "authenticated-startup" at mount, "foreground" when the page shows again, "network-online" when the network returns', async () => {
    await signIn();
    await cooledDown();
    // the login's full synchronisation reads the room lists for its tenant summary
    await whenSessionSyncsIdle();
    await control(platform, 'requests', 'DELETE');
    const hook = renderHook(() => useTokenChecks(true));
    await waitFor(() => runs()[0]?.reason === 'authenticated-startup');
    await cooledDown();
    // the start-up run leaves the rooms to the chat list's own first load
    expect(await requestsOf(platform, 'EndRoomList')).toEqual([]);
    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    visibility.mockReturnValue('hidden');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    visibility.mockReturnValue('visible');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    await waitFor(() => runs()[0]?.reason === 'foreground');
    await waitFor(async () => (await requestsOf(platform, 'EndRoomList')).length > 0);
    // the reconnect that the foreground trigger caused falls inside the run's cool-down
    // (decided as the socket connects; a memo pushed after that is stored after any run begun)
    await waitFor(() => client.getConnectionState() === 'connected');
    await control(platform, 'memo', 'POST', {
      accountId: OWNER,
      memo: { id: 'memo-after-reconnect', content: '重新連線後的備忘' },
    });
    await waitFor(
      () => ownerRows("SELECT 1 FROM todos WHERE id = 'memo-after-reconnect'").length === 1,
    );
    expect(runs()[0]?.reason).toBe('foreground');
    await cooledDown();
    act(() => void window.dispatchEvent(new Event('online')));
    await waitFor(() => runs()[0]?.reason === 'network-online');
    hook.unmount();
  });
});
