// Tenant switching, the session-loss rule on refusals, the channel list, the profile update and
// the problem report, against the in-process dev platform.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'sonner';
import { authRepository, commitAuthSession } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import { restartPage, signedInSession, withDevPlatform } from '@/auth/testSupport';
import { clearLogEntries, recordLogEntry } from '@/lib/logger';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { classifyJoinError } from './joinErrors';
import { tenantOperations } from './tenantOperations';
import { TENANT_STORAGE_KEY, useTenantStore } from './tenantStore';
import { registerSwitchParticipants, switchTenantFromUi, SWITCH_TEXTS } from './tenantSwitch';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;

const ownerRows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-demo-owner');

beforeEach(async () => {
  restartPage();
  platform = devPlatform();
  registerSwitchParticipants({ resetScopedData: () => undefined });
  shell = await signedInSession(platform);
}, 30000);

describe('switching tenants', () => {
  it('makes the other tenant current: its id goes with every later request', async () => {
    expect(await switchTenantFromUi('tenant-partner')).toBe(true);
    expect(useAuthStore.getState().tenantContext?.currentTenantId).toBe('tenant-partner');
    expect(ownerRows('SELECT current_tenant_id FROM auth_sessions')).toEqual([
      { current_tenant_id: 'tenant-partner' },
    ]);
    await authRepository().getAccountMe();
    const [me] = await requestsOf(platform, 'AccountMe');
    expect(me.headers['x-tenant-id']).toBe('tenant-partner');
  });

  it('switches back on the server when the switch fails after the server switched', async () => {
    const error = vi.spyOn(toast, 'error');
    registerSwitchParticipants({
      resetScopedData: () => {
        throw new Error('scope reset failed');
      },
    });
    expect(await switchTenantFromUi('tenant-partner')).toBe(false);
    const switches = await requestsOf(platform, 'SwitchTenant');
    expect(switches.map((entry) => entry.variables?.tenantId)).toEqual([
      'tenant-partner',
      'tenant-demo',
    ]);
    expect(useAuthStore.getState().tenantContext?.currentTenantId).toBe('tenant-demo');
    expect(error).toHaveBeenCalledWith(SWITCH_TEXTS.failed);
  });

  it('sends nothing while offline', async () => {
    const error = vi.spyOn(toast, 'error');
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    expect(await switchTenantFromUi('tenant-partner')).toBe(false);
    expect(await requestsOf(platform, 'SwitchTenant')).toEqual([]);
    expect(error).toHaveBeenCalledWith('目前網路不可用，請恢復連線後再切換團隊');
  });

  it('keeps the session after a SwitchTenant refusal naming an expired token, and logs out on the same from AccountMe', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'SwitchTenant',
      times: 1,
      msg: 'token expired',
    });
    expect(await switchTenantFromUi('tenant-partner')).toBe(false);
    expect(useAuthStore.getState().isAuthenticated).toBe(true);

    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'AccountMe',
      times: 1,
      msg: 'token expired',
    });
    await expect(authRepository().getAccountMe()).rejects.toThrow('token expired');
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(useAuthStore.getState().token).toBeNull();
  });
});

describe('personal-tenant channel list', () => {
  it('shares one request per tenant and keeps the channel secret out of the store and storage', async () => {
    const operations = tenantOperations();
    const [first, second] = await Promise.all([
      operations.getPersonalTenantChannelList('tenant-demo'),
      operations.getPersonalTenantChannelList('tenant-demo'),
    ]);
    expect(first).toBe(second);
    expect(await requestsOf(platform, 'PersonalTenantChannelList')).toHaveLength(1);
    const kept = useTenantStore.getState().personalTenantChannelLists['tenant-demo'];
    expect(kept.line?.channelId).toBe('line-tenant-demo');
    expect(JSON.stringify(kept)).not.toContain('secret');
    const stored = localStorage.getItem(TENANT_STORAGE_KEY) ?? '';
    expect(stored).toContain('line-tenant-demo');
    expect(stored).not.toContain('line-secret-tenant-demo');
  });
});

describe('invitation errors', () => {
  it.each<[unknown, string]>([
    [{ message: 'Member already exists' }, 'alreadyJoined'],
    ...[
      'already',
      'joined',
      'exists',
      'duplicate',
      '已加入',
      '已在',
      '已是',
      '已經',
      '已经',
      '成員',
      '成员',
      '已有',
      '已属',
      '已屬',
    ].map((word): [unknown, string] => [{ msg: `x ${word} y` }, 'alreadyJoined']),
    [{ msg: '您已經是該團隊成員' }, 'alreadyJoined'],
    [{ msg: '成員數已達上限' }, 'memberLimit'],
    [{ msg: '邀請碼已過期，成員已加入' }, 'expired'],
    [{ code: 'X', message: 'code expired' }, 'expired'],
    [{ msg: '邀請碼不存在' }, 'notFound'],
    [{ code: 'FORBIDDEN' }, 'permissionDenied'],
    [{ message: '邀請碼錯誤' }, 'invalid'],
    [{ message: 'boom' }, 'unknown'],
    ['not an object', 'unknown'],
  ])('%o is %s', (error, kind) => {
    expect(classifyJoinError(error)).toBe(kind);
  });

  it('classifies what the server answers for a tenant already joined', async () => {
    const failure = await tenantOperations()
      .verifyInvitationCode('DEMO')
      .catch((error: unknown) => error);
    expect(classifyJoinError(failure)).toBe('alreadyJoined');
  });
});

describe('profile and report', () => {
  it('a name change rewrites the stored account and session', async () => {
    const session = await authRepository().updateProfile({ name: '新名字' });
    await commitAuthSession(session);
    expect(ownerRows('SELECT name FROM auth_accounts')).toEqual([{ name: '新名字' }]);
    expect(useAuthStore.getState().lastAccount?.name).toBe('新名字');
  });

  it('sends the pending session of a new phone account with its profile update', async () => {
    useAuthStore.getState().clearSession();
    const repo = authRepository();
    const { requestId } = await repo.requestOtp({ countryCode: '+886', mobile: '955000111' });
    const pending = await repo.verifyOtp({
      phone: { countryCode: '+886', mobile: '955000111' },
      code: '123456',
      requestId,
    });
    expect(pending.isNewUser).toBe(true);
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    const session = await repo.updateProfile({ name: '新帳號' }, pending);
    const [rename] = await requestsOf(platform, 'UpdateAccountName');
    expect(rename.headers.authorization).toBe(`Bearer ${pending.token}`);
    expect(rename.headers['x-tenant-id']).toBe('tenant-demo');
    expect(session.isNewUser).toBe(false);
    await commitAuthSession(session);
    expect(useAuthStore.getState().user?.name).toBe('新帳號');
  });

  it('uploads the log snapshot with secrets redacted', async () => {
    clearLogEntries();
    recordLogEntry('info', [
      'relay answered',
      { token: 'tok-planted-secret', channelSecret: 'cs-planted' },
    ]);
    const { logSnapshotFile } = await import('./problemReport');
    const log = await logSnapshotFile(new Date('2026-01-02T03:04:05.678Z'));
    expect(log?.name).toBe('desktop-log-2026-01-02T03-04-05-678Z.txt');
    await authRepository().reportIssue({
      category: 'call',
      title: '通話斷線',
      description: '說明',
      files: log ? [log] : [],
    });
    const [report] = await control<
      Array<{ type: string; files: Array<{ filename: string; text: string }> }>
    >(platform, 'reports');
    expect(report.type).toBe('Call');
    expect(report.files[0].filename).toBe('desktop-log-2026-01-02T03-04-05-678Z.txt');
    expect(report.files[0].text).toContain('[REDACTED]');
    expect(report.files[0].text).not.toContain('tok-planted-secret');
    expect(report.files[0].text).not.toContain('cs-planted');
  });
});
