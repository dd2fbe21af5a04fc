import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AuthSession } from '@/auth/authTypes';
import { registerSessionAccess } from '@/api/sessionAccess';
import { currentDbTarget } from '@/db/dbLayer';
import { freshDataLayer } from '@/db/testSupport';
import {
  getStoredSession,
  logout,
  saveSession,
  SESSION_INCOMPLETE,
  updateAccountEmail,
} from './sessionStatements';

afterEach(() => registerSessionAccess(null));

function sessionOf(
  accountId: string,
  token: string,
  currentTenantId: string | null = 't1',
): AuthSession {
  const employee = {
    id: 'e1',
    accountId,
    tenantId: 't1',
    name: 'Staff Name',
    personRoomId: 'room-me',
    avatarId: 'av-e',
  };
  return {
    user: { id: accountId, name: 'Amy', phone: '0911' },
    token,
    isNewUser: false,
    auth: {
      token,
      isAuthenticated: true,
      isNewUser: false,
      account: {
        id: accountId,
        name: 'Amy',
        mobile: '0911',
        onlineId: 'line-1',
        isMute: true,
        isInitial: false,
      },
    },
    tenant: {
      accountId,
      tenants: [
        {
          id: 't1',
          name: 'Team One',
          accountId: 'owner-1',
          bossServiceNumberId: 'sn1',
          callConfig: { enableCall: true },
          isLastTenant: true,
        },
        { id: 't2', name: 'Team Two' },
      ],
      currentTenantId,
      currentTenantInfo: null,
      currentEmployee: employee,
    },
  };
}

describe('session statements', { timeout: 30000 }, () => {
  it('restores a saved session, the newest relation standing in for a missing current tenant', async () => {
    const { shell } = await freshDataLayer();
    const now = vi.fn(() => 100);
    await saveSession(sessionOf('acc-1', 'tok-1', null), now);
    shell.database!.raw("UPDATE tenant_relations SET updated_at = 200 WHERE id = 't2'");
    const restored = await getStoredSession();
    expect(restored?.token).toBe('tok-1');
    expect(restored?.tenant?.currentTenantId).toBe('t2');
    expect(restored?.user).toMatchObject({
      id: 'acc-1',
      name: 'Amy',
      phone: '0911',
      lineId: 'line-1',
      tenantId: 't2',
      tenantName: 'Team Two',
    });
    expect(restored?.auth?.account).toMatchObject({ isMute: true, isInitial: false });
    expect(restored?.tenant?.tenants.find((t) => t.id === 't1')).toMatchObject({
      accountId: 'owner-1',
      isLastTenant: true,
      callConfig: { enableCall: true },
    });
    expect(restored?.tenant?.currentTenantInfo).toMatchObject({
      id: 't2',
      bossServiceNumber: null,
    });
  });

  it('restores the new token after a re-login and drops relations the new session no longer lists', async () => {
    const { shell } = await freshDataLayer();
    await saveSession(sessionOf('acc-1', 'tok-old'));
    const next = sessionOf('acc-1', 'tok-new');
    next.tenant!.tenants = next.tenant!.tenants.slice(0, 1);
    await saveSession(next);
    expect((await getStoredSession())?.token).toBe('tok-new');
    expect(shell.database?.raw('SELECT id, token FROM auth_sessions')).toEqual([
      { id: 'acc-1', token: '' },
    ]);
    expect(shell.secrets.get('auth/session-token/acc-1')).toBe('tok-new');
    expect(shell.database?.raw('SELECT id FROM tenant_relations')).toEqual([{ id: 't1' }]);
  });

  it('writes the employee into the employee table, the personal room and the task members', async () => {
    const { shell } = await freshDataLayer();
    await saveSession(sessionOf('acc-1', 'tok'));
    const raw = shell.database!;
    raw.raw(
      "INSERT INTO chat_rooms (id, name, status, room_type, avatar) VALUES ('room-me', 'me', 'a', 'PERSON', 'old')",
    );
    raw.raw(
      "INSERT INTO task_members (task_id, member_id, member_name) VALUES ('k', 'acc-1', 'old'), ('k', 'other', 'keep')",
    );
    await saveSession(sessionOf('acc-1', 'tok'));
    expect(raw.raw("SELECT avatar FROM chat_rooms WHERE id = 'room-me'")).toEqual([
      { avatar: 'av-e' },
    ]);
    expect(raw.raw('SELECT member_id, member_name FROM task_members ORDER BY member_id')).toEqual([
      { member_id: 'acc-1', member_name: 'Staff Name' },
      { member_id: 'other', member_name: 'keep' },
    ]);
    expect(raw.raw('SELECT id, tenant_id, is_deleted FROM tenant_employees')).toEqual([
      { id: 'e1', is_deleted: 0, tenant_id: 't1' },
    ]);
  });

  it('reads a call configuration that does not parse as none, with a warning', async () => {
    const { shell } = await freshDataLayer();
    await saveSession(sessionOf('acc-1', 'tok'));
    shell.database!.raw("UPDATE tenant_relations SET call_config = '{broken' WHERE id = 't1'");
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const restored = await getStoredSession();
    expect(restored?.tenant?.tenants.find((t) => t.id === 't1')?.callConfig).toBeNull();
    expect(warn).toHaveBeenCalledWith('[DB]', 'unreadable JSON column, using its fallback', {
      column: 'tenant_relations.call_config',
      length: 7,
    });
  });

  it('saves a new login into its own account file while the store still holds another account', async () => {
    const { shell, signedIn } = await freshDataLayer();
    signedIn.accountId = 'acc-A';
    await saveSession(sessionOf('acc-B', 'tok-B'));
    expect(
      shell.database?.raw(
        "SELECT value FROM user_config WHERE key = 'current_user_id'",
        [],
        'lumo-acc-B',
      ),
    ).toEqual([{ value: 'acc-B' }]);
    expect(
      shell.database?.raw('SELECT COUNT(*) AS n FROM auth_sessions', [], 'lumo-acc-A'),
    ).toEqual([{ n: 0 }]);
    expect(
      shell.database?.raw(
        "SELECT value FROM user_config WHERE key = 'current_user_id'",
        [],
        'lumo-acc-A',
      ),
    ).toEqual([]);
  });

  it('refuses a session without its auth or tenant context', async () => {
    await freshDataLayer();
    await expect(saveSession({ ...sessionOf('a', 't'), tenant: undefined })).rejects.toThrow(
      SESSION_INCOMPLETE,
    );
  });

  it('stores the trimmed e-mail, an empty one as NULL', async () => {
    const { shell, signedIn } = await freshDataLayer();
    await saveSession(sessionOf('acc-1', 'tok'));
    signedIn.accountId = 'acc-1';
    await updateAccountEmail('  amy@example.com ');
    expect(shell.database?.raw('SELECT email FROM auth_accounts')).toEqual([
      { email: 'amy@example.com' },
    ]);
    await updateAccountEmail('  ');
    expect(shell.database?.raw('SELECT email FROM auth_accounts')).toEqual([{ email: null }]);
  });

  it('empties the four session tables at logout and returns to the default database', async () => {
    const { shell } = await freshDataLayer();
    await saveSession(sessionOf('acc-1', 'tok'));
    await logout();
    for (const table of [
      'tenant_employee_profiles',
      'tenant_relations',
      'auth_sessions',
      'auth_accounts',
    ]) {
      expect(shell.database?.raw(`SELECT COUNT(*) AS n FROM ${table}`, [], 'lumo-acc-1')).toEqual([
        { n: 0 },
      ]);
    }
    expect(currentDbTarget()).toEqual({ accountId: null, dbName: 'lumo' });
    expect(await getStoredSession()).toBeNull();
    expect([...shell.secrets.keys()]).toEqual([]);
  });

  it("keeps the token in the shell's secret store: the account's file holds none", async () => {
    const { shell } = await freshDataLayer();
    await saveSession(sessionOf('acc-1', 'tok-secret-77'));
    const rows = shell.database!.raw('SELECT * FROM auth_sessions', [], 'lumo-acc-1');
    expect(rows).toHaveLength(1);
    expect(JSON.stringify(rows)).not.toContain('tok-secret-77');
    expect(shell.secrets.get('auth/session-token/acc-1')).toBe('tok-secret-77');
    expect((await getStoredSession())?.token).toBe('tok-secret-77');
  });

  it('moves a token an earlier build stored in the clear into the secret store', async () => {
    const { shell } = await freshDataLayer();
    await saveSession(sessionOf('acc-1', 'tok-now'));
    shell.secrets.clear();
    shell.database!.raw(
      "UPDATE auth_sessions SET id = 'tok-clear', token = 'tok-clear'",
      [],
      'lumo-acc-1',
    );
    expect((await getStoredSession())?.token).toBe('tok-clear');
    expect(shell.secrets.get('auth/session-token/acc-1')).toBe('tok-clear');
    expect(shell.database!.raw('SELECT id, token FROM auth_sessions', [], 'lumo-acc-1')).toEqual([
      { id: 'acc-1', token: '' },
    ]);
    expect((await getStoredSession())?.token).toBe('tok-clear');
  });
});
