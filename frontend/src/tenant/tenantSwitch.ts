// Switching the current tenant from the user interface: one switch at a time, offline refused,
// rolled back on failure; and the tenant panel's snapshot refresh.
import { create } from 'zustand';
import { toast } from 'sonner';
import { authRepository } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import type { AuthSession } from '@/auth/authTypes';
import { completeSession } from '@/auth/sessionRecord';
import { sessionHooks } from '@/auth/sessionHooks';
import { prepareSessionDataLayer } from '@/db/sessionDataLayer';
import { createLogger } from '@/lib/logger';
import { accountUnreadTotal, projectUnreadCount } from '@/shell';
import { syncTenantCallConfig } from './callConfigSync';
import { tenantInfoOf } from './tenantContext';
import type { TenantRelation } from './tenantTypes';

const log = createLogger('TenantSwitch');
const unreadLog = createLogger('SidebarUnread');

export const SWITCH_TEXTS = {
  offline: '目前網路不可用，請恢復連線後再切換團隊',
  unstable: '網路連線不穩，團隊切換未完成，請稍後再試',
  failed: '切換團隊失敗，請稍後再試',
} as const;

const NETWORK_WORDS = /network|fetch|timeout|timed out|offline|err_network|econ|網路|連線/i;

export function switchFailureText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error ?? '');
  return NETWORK_WORDS.test(message) ? SWITCH_TEXTS.unstable : SWITCH_TEXTS.failed;
}

interface SwitchState {
  switching: boolean;
  /** The tenant the sidebar shows selected. */
  selectedTenantId: string | null;
}

export const useTenantSwitchStore = create<SwitchState>(() => ({
  switching: false,
  selectedTenantId: null,
}));

/** What the switch tells the features around it; each is filled by its feature. */
export interface SwitchParticipants {
  pauseSidebarUnread(): void;
  suppressChatReinit(suppressed: boolean): void;
  resetScopedData(tenantId: string): void;
  /** The room lists start over for the new tenant. */
  reinitializeChat(tenantId: string): void;
}

let participants: SwitchParticipants = {
  pauseSidebarUnread: () => undefined,
  suppressChatReinit: () => undefined,
  resetScopedData: () => undefined,
  reinitializeChat: () => undefined,
};

export function registerSwitchParticipants(next: Partial<SwitchParticipants>): void {
  participants = { ...participants, ...next };
}

/** The signed-in session as the auth store holds it, completed; null when signed out. */
export function currentSession(): AuthSession | null {
  const state = useAuthStore.getState();
  if (!state.user || !state.token) return null;
  return completeSession({
    user: state.user,
    token: state.token,
    isNewUser: state.isNewUser,
    auth: state.authContext ?? undefined,
    tenant: state.tenantContext ?? undefined,
  });
}

function backgroundAfterSwitch(session: AuthSession): void {
  const tenantId = session.tenant?.currentTenantId;
  const hooks = sessionHooks();
  const quiet = (step: string, run: () => unknown) =>
    Promise.resolve()
      .then(run)
      .catch((error: unknown) => log.debug(`${step} after switch failed`, error));
  if (tenantId) void quiet('call config', () => syncTenantCallConfig(tenantId, { force: true }));
  void quiet('prepareSessionDataLayer', () =>
    prepareSessionDataLayer({
      accountId: session.auth?.account.id ?? session.user.id,
      token: session.token,
      currentTenantId: tenantId ?? null,
    }),
  );
  void quiet('reconnect', () => hooks.connectRealtime(session));
  void quiet('scoped refresh', () => hooks.refreshAfterTenantSwitch(session));
}

/** The switch the sidebar and the tenant panel run; resolves true when the tenant changed. */
export async function switchTenantFromUi(tenantId: string): Promise<boolean> {
  const previousId = useAuthStore.getState().tenantContext?.currentTenantId ?? null;
  if (!tenantId || tenantId === previousId) return false;
  if (useTenantSwitchStore.getState().switching) return false;
  if (typeof navigator !== 'undefined' && navigator.onLine === false) {
    toast.error(SWITCH_TEXTS.offline);
    return false;
  }
  useTenantSwitchStore.setState({ switching: true });
  participants.pauseSidebarUnread();
  participants.suppressChatReinit(true);
  let switchedOnServer = false;
  try {
    const session = await authRepository().switchTenant(tenantId);
    switchedOnServer = true;
    // the previous tenant's session is dropped here, before the new tenant's data lands
    useAuthStore.getState().setSession(session);
    useTenantSwitchStore.setState({ selectedTenantId: tenantId });
    participants.resetScopedData(tenantId);
    participants.reinitializeChat(tenantId);
    backgroundAfterSwitch(session);
    return true;
  } catch (error) {
    log.warn('switch failed', error);
    if (switchedOnServer && previousId) {
      try {
        useAuthStore.getState().setSession(await authRepository().switchTenant(previousId));
        participants.reinitializeChat(previousId);
      } catch (rollbackError) {
        log.warn('switching back failed', rollbackError);
      }
    }
    useTenantSwitchStore.setState({ selectedTenantId: previousId });
    toast.error(switchFailureText(error));
    return false;
  } finally {
    useTenantSwitchStore.setState({ switching: false });
    participants.suppressChatReinit(false);
  }
}

type Switcher = (tenantId: string) => Promise<boolean>;
let sidebarSwitcher: Switcher | null = null;

export function registerSidebarSwitcher(next: Switcher | null): void {
  sidebarSwitcher = next;
}

/** The one entry point other features switch through. */
export async function switchToTenant(tenantId: string): Promise<boolean> {
  if (sidebarSwitcher) return sidebarSwitcher(tenantId);
  const session = await authRepository().switchTenant(tenantId);
  useAuthStore.getState().setSession(session);
  return true;
}

/** The tenant panel's refresh: fresh relations, counts kept where the answer has none. */
export async function refreshTenantSnapshot(): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, 0));
  const session = currentSession();
  if (!session?.tenant) return;
  const held = new Map(session.tenant.tenants.map((tenant) => [tenant.id, tenant.unreadCount]));
  const fresh = await authRepository().listTenantRelations();
  const tenants: TenantRelation[] = fresh.map((tenant) =>
    tenant.unreadCount === undefined && held.get(tenant.id) !== undefined
      ? { ...tenant, unreadCount: held.get(tenant.id) }
      : tenant,
  );
  const current =
    tenants.find((tenant) => tenant.id === session.tenant?.currentTenantId) ?? tenants[0];
  if (!current) return;
  const employee = session.tenant.currentEmployee;
  useAuthStore.getState().setSession({
    ...session,
    user: { ...session.user, tenantId: current.id, tenantName: current.name },
    tenant: {
      ...session.tenant,
      tenants,
      currentTenantId: current.id,
      currentTenantInfo: {
        ...tenantInfoOf(current, employee),
        callConfig: session.tenant.currentTenantInfo?.callConfig,
      },
    },
  });
  const total = accountUnreadTotal(tenants);
  unreadLog.info('snapshot refreshed', { tenants: tenants.length, total });
  await projectUnreadCount(total, { force: true });
}
