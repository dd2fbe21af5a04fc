import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerSessionAccess } from '@/api/sessionAccess';
import type { FakeShell } from '@/test/fakeShell';
import { DATA_SYNC_COMPLETE_EVENT } from '../dataSyncEvent';
import { setActiveAccountDb } from '../dbLayer';
import { freshDataLayer } from '../testSupport';
import type { MemberInput } from './memberSnapshots';
import { createTenantStatements, type TenantServerReads } from './tenant';

afterEach(() => registerSessionAccess(null));

const server = (overrides: Partial<TenantServerReads> = {}): TenantServerReads => ({
  listRoomMembers: async () => [],
  listServiceNumberMembers: async () => [],
  listAssistants: async () => [],
  ...overrides,
});

async function signedInTenant(): Promise<FakeShell> {
  const { shell } = await freshDataLayer();
  await setActiveAccountDb('acc-1');
  const raw = shell.database!;
  raw.raw("INSERT INTO user_config (key, value) VALUES ('current_user_id', 'acc-1')");
  raw.raw(
    "INSERT INTO auth_sessions (id, account_id, token, current_tenant_id, created_at, updated_at) VALUES ('tok', 'acc-1', 'tok', 't1', 1, 1)",
  );
  raw.raw(
    "INSERT INTO tenant_employees (id, tenant_id, account_id, name) VALUES ('e-me', 't1', 'acc-1', 'Me'), ('e-2', 't1', 'acc-2', 'Bea')",
  );
  return shell;
}

const members: MemberInput[] = [
  { id: 'e-me', accountId: 'acc-1', name: 'Me', type: 'User' },
  { id: ' bot-1 ', name: 'Helper', type: 'Assistant', avatarId: 'av-bot' },
  { id: '  ', name: 'blank' },
  { memberId: 'e-2', accountId: 'acc-2', name: 'Bea', privilege: 'Admin' },
];

describe('tenant statements', { timeout: 30000 }, () => {
  it('puts assistants of a service-number snapshot in their cache and the others in the members', async () => {
    const shell = await signedInTenant();
    const tenant = createTenantStatements({
      server: server({ listServiceNumberMembers: async () => members }),
      now: () => 5,
    });
    await tenant.applyServiceNumberMembersChanged({ tenantId: 't1', serviceNumberId: 'sn1' });
    expect(
      shell.database?.raw('SELECT assistant_id, name, avatar_id FROM tenant_assistant_cache'),
    ).toEqual([{ assistant_id: 'bot-1', avatar_id: 'av-bot', name: 'Helper' }]);
    expect(
      shell.database?.raw(
        'SELECT member_id, room_id, type, privilege FROM tenant_members ORDER BY member_id',
      ),
    ).toEqual([
      { member_id: 'e-2', privilege: 'Admin', room_id: 'sn1', type: 'User' },
      { member_id: 'e-me', privilege: null, room_id: 'sn1', type: 'User' },
    ]);
  });

  it('lists service-number members without deleted or assistant rows', async () => {
    const shell = await signedInTenant();
    const raw = shell.database!;
    raw.raw(
      'INSERT INTO tenant_members (member_id, tenant_id, room_id, service_number_id, name, type, deleted) VALUES ' +
        "('m1', 't1', 'sn1', 'sn1', 'Zed', 'User', 0), ('m2', 't1', 'sn1', 'sn1', 'Al', NULL, NULL), " +
        "('m3', 't1', 'sn1', 'sn1', 'Gone', 'User', 1), ('m4', 't1', 'sn1', 'sn1', 'Bot', 'assistant', 0)",
    );
    const tenant = createTenantStatements({ server: server() });
    expect((await tenant.listServiceNumberMembers('sn1')).map((m) => m.id)).toEqual(['m2', 'm1']);
  });

  it("skips the warm-up when the server's list omits the local employee, and writes it otherwise", async () => {
    const shell = await signedInTenant();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const refreshed = vi.fn();
    window.addEventListener(DATA_SYNC_COMPLETE_EVENT, refreshed);
    let list: MemberInput[] = [{ id: 'stranger', name: 'S' }];
    const tenant = createTenantStatements({
      server: server({ listServiceNumberMembers: async () => list }),
    });
    expect((await tenant.listServiceNumberMembers('sn1')).map((m) => m.id)).toEqual([
      'e-2',
      'e-me',
    ]);
    await tenant.warmUpServiceMembers('t1', 'sn1');
    expect(warn).toHaveBeenCalledWith(
      '[TenantRepository]',
      'skip service member preheat because remote snapshot omits local employees',
      expect.anything(),
    );
    expect(shell.database?.raw('SELECT COUNT(*) AS n FROM tenant_members')).toEqual([{ n: 0 }]);
    list = [{ id: 'x', accountId: 'acc-1', name: 'Me again' }];
    await tenant.warmUpServiceMembers('t1', 'sn1');
    expect(shell.database?.raw('SELECT member_id FROM tenant_members')).toEqual([
      { member_id: 'x' },
    ]);
    expect(refreshed).toHaveBeenCalledTimes(1);
    window.removeEventListener(DATA_SYNC_COMPLETE_EVENT, refreshed);
  });

  it('joins room members with their names and avatars in one statement', async () => {
    const shell = await signedInTenant();
    const tenant = createTenantStatements({
      server: server({
        listRoomMembers: async () => members,
        listServiceNumberMembers: async () => members,
      }),
      now: () => 9,
    });
    await tenant.applyServiceNumberMembersChanged({ tenantId: 't1', serviceNumberId: 'sn1' });
    await tenant.refreshRoomMembersSnapshot('room-1');
    shell.database!.raw("UPDATE room_members SET service_number_id = 'sn1'");
    const before = shell.commandCalls('db_query').length;
    expect(await tenant.listMembers('room-1')).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ id: 'bot-1', name: 'Helper', avatarId: 'av-bot' }),
        expect.objectContaining({ id: 'e-2', name: 'Bea' }),
      ]),
    );
    // the current account, the current tenant, then the one joined read
    expect(
      shell.commandCalls('db_query').length + shell.commandCalls('db_query_one').length - before,
    ).toBeLessThanOrEqual(3 + 2);
  });

  it('falls back to the employees when neither the room nor the server has members', async () => {
    await signedInTenant();
    const tenant = createTenantStatements({
      server: server({
        listRoomMembers: async () => {
          throw new Error('offline');
        },
      }),
    });
    expect((await tenant.listMembers('room-x')).map((m) => m.id)).toEqual(['e-2', 'e-me']);
  });

  it.each([
    [[], 0],
    [['m1'], 1],
    [[' m1 ', 'm2', 'm3', '', 'm2'], 3],
  ])('removes the listed members %j', async (ids, expected) => {
    const shell = await signedInTenant();
    shell.database!.raw(
      'INSERT INTO tenant_members (member_id, tenant_id, room_id, service_number_id, deleted) VALUES ' +
        "('m1', 't1', 'r', 'sn1', 0), ('m2', 't1', 'r', 'sn1', 0), ('m3', 't1', 'r', 'sn1', 0), ('m4', 't1', 'r', 'sn1', 0)",
    );
    const tenant = createTenantStatements({ server: server(), now: () => 3 });
    const before = shell.commandCalls('db_execute').length;
    expect(await tenant.removeMembers('sn1', ids)).toBe(expected);
    expect(
      shell.database?.raw('SELECT COUNT(*) AS n FROM tenant_members WHERE deleted = 1'),
    ).toEqual([{ n: expected }]);
    if (expected === 0) expect(shell.commandCalls('db_execute').length).toBe(before);
  });

  it('applies the employee-deleted and tenant-deleted notices', async () => {
    const shell = await signedInTenant();
    const raw = shell.database!;
    raw.raw(
      "INSERT INTO tenant_members (member_id, tenant_id, room_id) VALUES ('e-2', 't1', 'r'), ('e-me', 't1', 'r')",
    );
    raw.raw("INSERT INTO room_members (id, member_id, tenant_id) VALUES ('r:e-2', 'e-2', 't1')");
    raw.raw(
      "INSERT INTO task_members (task_id, member_id, member_name) VALUES ('k', 'e-2', 'Bea'), ('k', 'e-me', 'Me')",
    );
    const tenant = createTenantStatements({ server: server(), now: () => 4 });
    await tenant.applyEmployeeDeleted('t1', 'e-2');
    expect(raw.raw("SELECT is_deleted, status FROM tenant_employees WHERE id = 'e-2'")).toEqual([
      { is_deleted: 1, status: 'Delete' },
    ]);
    expect(raw.raw("SELECT deleted FROM tenant_members WHERE member_id = 'e-2'")).toEqual([
      { deleted: 1 },
    ]);
    expect(raw.raw('SELECT status FROM room_members')).toEqual([{ status: 'Delete' }]);
    expect(raw.raw("SELECT member_status FROM task_members WHERE member_id = 'e-me'")).toEqual([
      { member_status: null },
    ]);
    await tenant.applyTenantDeleted('t1', ['e-me']);
    expect(raw.raw('SELECT COUNT(*) AS n FROM tenant_employees WHERE is_deleted = 1')).toEqual([
      { n: 2 },
    ]);
    expect(raw.raw("SELECT member_status FROM task_members WHERE member_id = 'e-me'")).toEqual([
      { member_status: 'Delete' },
    ]);
  });

  it('reads tenant conversations with their messages and defaults', async () => {
    const shell = await signedInTenant();
    shell.database!.raw(
      "INSERT INTO tenant_conversations (id, customer, timestamp, tags) VALUES ('c1', 'Amy', 2, '[\"vip\"]'), ('c2', 'Bo', 1, 'bad')",
    );
    shell.database!.raw(
      "INSERT INTO tenant_messages (id, conversation_id, type, timestamp) VALUES ('m2', 'c1', '', 2), ('m1', 'c1', 'ai', 1)",
    );
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const tenant = createTenantStatements({ server: server() });
    const list = await tenant.listConversations();
    expect(
      list.map((c) => [c.id, c.channel, c.type, c.tags, c.messages.map((m) => [m.id, m.type])]),
    ).toEqual([
      [
        'c1',
        'line',
        'ai',
        ['vip'],
        [
          ['m1', 'ai'],
          ['m2', 'customer'],
        ],
      ],
      ['c2', 'line', 'ai', [], []],
    ]);
    await expect(tenant.getBusinessAccount()).rejects.toThrow('未找到商務號資料');
  });
});
