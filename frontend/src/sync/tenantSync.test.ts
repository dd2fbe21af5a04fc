// The tenant summary, the tenant refresh and the service-number member step: against the
// in-process dev platform signed in as the demo secretary, and the member scope on a bare schema
// database.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { SECRETARY_DB, signedInSecretary } from '@/chat/testSupport';
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { whenSessionSyncsIdle } from '@/db/sessionDataLayer';
import { freshDataLayer } from '@/db/testSupport';
import type { MemberInput } from '@/db/statements/memberSnapshots';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { authRepository } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import { refreshAfterTenantSwitch } from './installSync';
import { readMemberScope, syncServiceNumberMembers } from './memberStep';
import { syncBffToSqlite } from './syncBffToSqlite';
import { refreshTenant, syncTenantSummary } from './tenantJobs';

const warnings = () => {
  const warn = vi.spyOn(console, 'warn');
  return {
    texts: () => warn.mock.calls.map((call) => call.map(String).join(' ')),
    restore: () => warn.mockRestore(),
  };
};

describe('against the dev platform', { timeout: 30000 }, () => {
  const devPlatform = withDevPlatform();
  let platform: DevPlatform;
  let shell: FakeShell;
  let db: DbClient;
  const rows = (sql: string) => shell.database!.raw(sql, [], SECRETARY_DB);
  const count = (table: string) =>
    (rows(`SELECT COUNT(*) AS n FROM ${table}`)[0] as { n: number }).n;

  beforeEach(async () => {
    platform = devPlatform();
    shell = await signedInSecretary(platform);
    await whenSessionSyncsIdle();
    db = await getDbClient();
    await db.executeBatch([
      { sql: 'DELETE FROM business_accounts' },
      { sql: 'DELETE FROM tenant_conversations' },
      { sql: 'DELETE FROM tenant_messages' },
      { sql: 'DELETE FROM tenant_employees' },
      { sql: 'DELETE FROM tenant_members' },
      { sql: "INSERT INTO business_accounts (id, name) VALUES ('ba-old', 'old')" },
      { sql: "INSERT INTO tenant_conversations (id, customer) VALUES ('conv-old', 'old')" },
      {
        sql: "INSERT INTO tenant_messages (id, conversation_id, type) VALUES ('msg-old', 'conv-old', 'customer')",
      },
      {
        sql: "INSERT INTO tenant_employees (id, tenant_id, name) VALUES ('emp-elsewhere', 'tenant-other', '別處的同事')",
      },
    ]);
  }, 30000);

  it('the summary replaces the business account and the conversations of the three room lists', async () => {
    const written = await syncTenantSummary();
    expect(
      rows('SELECT id, name, description, created_at, stats_total_served FROM business_accounts'),
    ).toEqual([
      {
        id: 'sn-demo-boss',
        name: 'Lumo 示範商務號',
        description: '示範團隊的商務號',
        created_at: '1767225600000',
        stats_total_served: null,
      },
    ]);
    expect(count('tenant_messages')).toBe(0);
    expect(count('tenant_conversations')).toBe(written);
    expect(
      rows(
        "SELECT type, COUNT(*) AS n FROM tenant_conversations WHERE id LIKE 'room-svc-robot-%' OR id LIKE 'room-svc-done-%' GROUP BY type ORDER BY type",
      ),
    ).toEqual([
      { type: 'ai', n: 15 },
      { type: 'human', n: 14 },
    ]);
    expect(
      rows(
        "SELECT customer, channel, status, customer_id, tags, is_alert FROM tenant_conversations WHERE id = 'room-svc-both'",
      ),
    ).toEqual([
      {
        customer: '兩邊都有的客戶',
        channel: 'line',
        status: 'AgentStop',
        customer_id: 'contact-room-svc-both',
        tags: '[]',
        is_alert: 0,
      },
    ]);
    // the tenant's colleagues are the refresh's, not the summary's
    expect(rows('SELECT id FROM tenant_employees')).toEqual([{ id: 'emp-elsewhere' }]);
  });

  it('the tenant refresh writes every colleague as well and deletes none', async () => {
    const log = vi.spyOn(console, 'info');
    await refreshTenant({ now: () => 4242 });
    expect(
      rows(
        "SELECT id, tenant_id, synced_at FROM tenant_employees WHERE tenant_id = 'tenant-demo' ORDER BY id",
      ),
    ).toEqual([
      { id: 'emp-demo-agent', tenant_id: 'tenant-demo', synced_at: 4242 },
      { id: 'emp-demo-owner', tenant_id: 'tenant-demo', synced_at: 4242 },
    ]);
    expect(rows("SELECT id FROM tenant_employees WHERE tenant_id = 'tenant-other'")).toHaveLength(
      1,
    );
    expect(rows('SELECT id FROM business_accounts')).toEqual([{ id: 'sn-demo-boss' }]);
    const conversations = count('tenant_conversations');
    expect(log.mock.calls.map((call) => call.map(String).join(' '))).toContainEqual(
      expect.stringContaining(
        `[Sync] Tenant refreshed: ${conversations} conversations, 2 employees`,
      ),
    );
    log.mockRestore();
  });

  it('a refused tenant list fails the refresh and leaves every table as it was', async () => {
    const warn = warnings();
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'TenantRelations',
    });
    await expect(refreshTenant()).rejects.toThrow();
    expect(rows('SELECT id FROM business_accounts')).toEqual([{ id: 'ba-old' }]);
    expect(rows('SELECT id FROM tenant_messages')).toEqual([{ id: 'msg-old' }]);
    expect(count('tenant_employees')).toBe(1);
    expect(warn.texts()).toContainEqual(expect.stringContaining('[Sync] Tenant refresh failed:'));
    warn.restore();
  });

  it('the full synchronisation skips a failing tenant summary and still writes the service members', async () => {
    const warn = warnings();
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'TenantRelations',
    });
    await syncBffToSqlite(db);
    expect(rows('SELECT id FROM business_accounts')).toEqual([{ id: 'ba-old' }]);
    expect(
      rows(
        "SELECT DISTINCT room_id FROM tenant_members WHERE tenant_id = 'tenant-demo' AND service_number_id = 'sn-demo-boss'",
      ),
    ).toEqual([{ room_id: 'room-demo-members' }]);
    expect(
      rows("SELECT member_id, name FROM tenant_members WHERE tenant_id = 'tenant-demo'"),
    ).toEqual(
      expect.arrayContaining([
        { member_id: 'emp-demo-agent', name: '示範秘書' },
        { member_id: 'emp-demo-owner', name: '示範擁有者' },
      ]),
    );
    expect(warn.texts()).toContainEqual(expect.stringContaining('[Sync] Tenant 未接入，略過同步'));
    warn.restore();
  });

  it('the full synchronisation skips failing service members after writing the summary', async () => {
    const warn = warnings();
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'ServiceNumberMemberList',
    });
    await syncBffToSqlite(db);
    expect(rows('SELECT id FROM business_accounts')).toEqual([{ id: 'sn-demo-boss' }]);
    expect(count('tenant_members')).toBe(0);
    expect(warn.texts()).toContainEqual(
      expect.stringContaining('[Sync] 服務號成員未接入，略過同步'),
    );
    warn.restore();
  });
});

describe('after a tenant switch', { timeout: 30000 }, () => {
  const devPlatform = withDevPlatform();

  it("writes the new tenant's business account and service members", async () => {
    const shell = await signedInSecretary(devPlatform(), '912345678');
    const rows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-demo-owner');
    useAuthStore.getState().setSession(await authRepository().switchTenant('tenant-partner'));
    await refreshAfterTenantSwitch();
    expect(rows('SELECT id, name FROM business_accounts')).toEqual([
      { id: 'sn-partner-boss', name: 'Lumo 夥伴商務號' },
    ]);
    expect(
      rows(
        "SELECT DISTINCT tenant_id, room_id FROM tenant_members WHERE service_number_id = 'sn-partner-boss'",
      ),
    ).toEqual([{ tenant_id: 'tenant-partner', room_id: 'room-partner-members' }]);
  });
});

describe('member scope', () => {
  let db: DbClient;
  let shell: FakeShell;
  const rows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-1');
  const members: MemberInput[] = [
    { memberId: ' m1 ', name: '成員', status: 'Enable' },
    { memberId: 'a1', name: '助理', type: 'Assistant' },
    { memberId: '  ' },
  ];

  beforeEach(async () => {
    ({ shell } = await freshDataLayer());
    await getDbClient('acc-1');
    db = getAccountDb('acc-1');
  });

  type Relation = [id: string, boss: string | null, room: string | null, last: number, at: number];
  const relations = async (list: Relation[]) => {
    for (const [id, boss, room, last, at] of list) {
      await db.execute(
        'INSERT INTO tenant_relations (id, account_id, name, boss_service_number_id, boss_service_number_member_room_id, is_last_tenant, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [id, 'acc-1', id, boss, room, last, at],
      );
    }
  };
  const signedIn = async (tenant: string | null) => {
    await db.execute(
      "INSERT INTO user_config (key, value, updated_at) VALUES ('current_user_id', ' acc-1 ', 1)",
    );
    if (tenant) {
      await db.execute(
        'INSERT INTO auth_sessions (token, account_id, current_tenant_id, created_at, updated_at) VALUES (?, ?, ?, 1, 1)',
        ['tok', 'acc-1', tenant],
      );
    }
  };

  it.each([
    [
      'the current tenant over the last used one',
      't1',
      [
        ['t1', 'sn1', 'room1', 0, 1],
        ['t2', 'sn2', 'room2', 1, 9],
      ],
      { tenantId: 't1', serviceNumberId: 'sn1', memberRoomId: 'room1' },
    ],
    [
      'the last used tenant when none is current',
      null,
      [
        ['t1', 'sn1', null, 0, 9],
        ['t2', 'sn2', null, 1, 1],
      ],
      { tenantId: 't2', serviceNumberId: 'sn2', memberRoomId: null },
    ],
    [
      'the latest update among equals',
      null,
      [
        ['t1', 'sn1', null, 0, 5],
        ['t2', 'sn2', null, 0, 9],
      ],
      { tenantId: 't2', serviceNumberId: 'sn2', memberRoomId: null },
    ],
    [
      'none when the current tenant has a blank service number',
      't1',
      [
        ['t1', '  ', null, 1, 1],
        ['t2', 'sn2', null, 0, 1],
      ],
      null,
    ],
  ] as Array<[string, string | null, Relation[], unknown]>)(
    '%s',
    async (_case, tenant, list, expected) => {
      await signedIn(tenant);
      await relations(list);
      expect(await readMemberScope(db)).toEqual(expected);
    },
  );

  it('writes nothing without a signed-in account', async () => {
    await relations([['t1', 'sn1', 'room1', 1, 1]]);
    expect(await syncServiceNumberMembers(db, async () => members)).toBeNull();
    expect(rows('SELECT * FROM tenant_members')).toEqual([]);
  });

  it('puts assistants in their cache and the others under the service number itself without a member room', async () => {
    await signedIn('t1');
    await relations([['t1', 'sn1', null, 1, 1]]);
    await db.execute(
      "INSERT INTO tenant_members (member_id, tenant_id, room_id, service_number_id, name) VALUES ('gone', 't1', 'sn1', 'sn1', '離開的')",
    );
    await syncServiceNumberMembers(
      db,
      async () => members,
      () => 77,
    );
    expect(rows('SELECT member_id, room_id, name, type, update_time FROM tenant_members')).toEqual([
      { member_id: 'm1', room_id: 'sn1', name: '成員', type: 'User', update_time: 77 },
    ]);
    expect(rows('SELECT assistant_id, name FROM tenant_assistant_cache')).toEqual([
      { assistant_id: 'a1', name: '助理' },
    ]);
  });
});
