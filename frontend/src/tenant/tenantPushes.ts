// Tenant, employee and service-member notices: local member rows follow, and when the notice is
// about the user's own account the session moves to another tenant, drops the tenant, or ends.
import { sendDataSyncComplete } from '@/db/dataSyncEvent';
import { createTenantStatements } from '@/db/statements/tenant';
import { pagePushes } from '@/realtime/pagePushes';
import type { Push } from '@/realtime/pushCatalogue';
import type { PushSubscriptions, Unsubscribe } from '@/realtime/pushDispatcher';
import { tenantServerReads } from './tenantServerReads';
import { tenantSessionActions } from './tenantSessionActions';

export interface TenantSessionActions {
  currentTenantId(): string | null;
  ownAccountId(): string | null;
  bossServiceNumber(): { id: string | null; memberRoomId: string | null };
  /** Replaces the stored session's tenant list with a fresh one and commits the session again. */
  reloadTenantsAndCommit(): Promise<void>;
  /** Switches to the first other tenant of the stored session, or logs out when none is left. */
  switchAwayOrLogout(tenantId: string): Promise<void>;
  /** Removes the tenant from the stored session; commits again when that changed it. */
  removeTenantFromSession(tenantId: string): Promise<void>;
}

export interface TenantMemberUpdates {
  applyEmployeeDeleted(tenantId: string, employeeId: string): Promise<void>;
  applyTenantDeleted(tenantId: string, memberIds: readonly string[]): Promise<void>;
  applyServiceNumberMembersChanged(input: {
    tenantId: string;
    serviceNumberId: string;
    bossServiceNumberId?: string | null;
    bossMemberRoomId?: string | null;
  }): Promise<void>;
}

export interface TenantListenerDeps {
  session: TenantSessionActions;
  members: TenantMemberUpdates;
  /** The tenant data refresh (colleagues and rooms) of the current tenant; null when this build has none. */
  tenantRefresh(): (() => Promise<void>) | null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.map(text).filter(Boolean) : [];

type TenantPushKey =
  | 'employeeJoin'
  | 'employeeDelete'
  | 'serviceMemberAdd'
  | 'serviceMemberDelete'
  | 'serviceMemberExit'
  | 'tenantDelete';

/** What a tenant notice is about: its tenant (content, else envelope), and whether it is mine. */
interface NoticeScope {
  content: Record<string, unknown>;
  tenantId: string;
  isCurrent: boolean;
  own: boolean;
  affected: Record<string, unknown>;
}

/** Subscribes the tenant, employee and service-member notices; answers the unsubscribing. */
export function subscribeTenantPushes(
  pushes: PushSubscriptions,
  deps: TenantListenerDeps,
): Unsubscribe {
  const { session, members } = deps;

  function scopeOf(push: Push<TenantPushKey>): NoticeScope | null {
    const content = push.content;
    const tenantId = text(content.tenantId) || text(push.envelope.tenantId);
    if (!tenantId) return null;
    const own =
      Boolean(text(content.accountId)) && text(content.accountId) === session.ownAccountId();
    return {
      content,
      tenantId,
      isCurrent: tenantId === session.currentTenantId(),
      own,
      affected: record(content.affectedIds),
    };
  }

  async function ownAccountLeft(tenantId: string, isCurrent: boolean): Promise<void> {
    if (isCurrent) await session.switchAwayOrLogout(tenantId);
    else await session.removeTenantFromSession(tenantId);
  }

  async function employeeJoined({ isCurrent, own }: NoticeScope): Promise<boolean> {
    if (isCurrent) {
      const refresh = deps.tenantRefresh();
      if (!refresh) return false;
      await refresh();
      return true;
    }
    if (!own) return false;
    await session.reloadTenantsAndCommit();
    return true;
  }

  async function serviceMembersChanged(scope: NoticeScope): Promise<boolean> {
    const serviceNumberId = text(scope.content.serviceNumberId);
    if (!scope.isCurrent || !serviceNumberId) return false;
    const boss = session.bossServiceNumber();
    await members.applyServiceNumberMembersChanged({
      tenantId: scope.tenantId,
      serviceNumberId,
      bossServiceNumberId: boss.id,
      bossMemberRoomId: boss.memberRoomId,
    });
    return true;
  }

  async function employeeDeleted(scope: NoticeScope): Promise<boolean> {
    const { content, tenantId, isCurrent, own, affected } = scope;
    const employeeId = text(content.employeeId) || text(affected.employeeId);
    if (employeeId) await members.applyEmployeeDeleted(tenantId, employeeId);
    if (own) await ownAccountLeft(tenantId, isCurrent);
    return Boolean(employeeId) || own;
  }

  async function tenantDeleted({ tenantId, isCurrent, affected }: NoticeScope): Promise<boolean> {
    await members.applyTenantDeleted(tenantId, texts(affected.employeeIds));
    await ownAccountLeft(tenantId, isCurrent);
    return true;
  }

  /** Runs a handling on the notice's scope; a change announces the data refresh. */
  const announcing =
    (handle: (scope: NoticeScope) => Promise<boolean>) =>
    async (push: Push<TenantPushKey>): Promise<void> => {
      const scope = scopeOf(push);
      if (scope && (await handle(scope))) sendDataSyncComplete();
    };

  const serviceMemberKeys = [
    'serviceMemberAdd',
    'serviceMemberDelete',
    'serviceMemberExit',
  ] as const;
  const stops = [
    pushes.on('employeeJoin', announcing(employeeJoined)),
    pushes.on(serviceMemberKeys, announcing(serviceMembersChanged)),
    pushes.on('employeeDelete', announcing(employeeDeleted)),
    pushes.on('tenantDelete', announcing(tenantDeleted)),
  ];
  return () => stops.forEach((stop) => stop());
}

let tenantRefresh: (() => Promise<void>) | undefined;

/** The tenant data refresh a colleague's joining runs, registered by the synchronisation. */
export function registerTenantRefresh(next: (() => Promise<void>) | undefined): void {
  tenantRefresh = next;
}

let installed = false;

/** The page's tenant notices, on the signed-in session. */
export function installTenantPushes(): void {
  if (installed) return;
  installed = true;
  subscribeTenantPushes(pagePushes, {
    session: tenantSessionActions,
    members: createTenantStatements({ server: tenantServerReads }),
    tenantRefresh: () => tenantRefresh ?? null,
  });
}
