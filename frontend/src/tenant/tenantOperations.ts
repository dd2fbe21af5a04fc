// The `tenant` namespace's operations of the session: unread summary, personal-tenant channel
// list, invitation codes and the call configuration.
import { ServerError } from '@/api/errors';
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import { entryFromText } from '@/graphql/catalogueEntry';
import { directOperationText } from '@/graphql/directOperations';
import { createLogger } from '@/lib/logger';
import { fetchTenantCallConfig, syncTenantCallConfig } from './callConfigSync';
import { normalizeChannelList, type PersonalTenantChannelList } from './channelList';
import { useTenantStore } from './tenantStore';
import { memberOperations } from './memberOperations';

const log = createLogger('PersonalTenantChannelList');
const { tenant: tenantOps, channels } = operationCatalogue;
const unreadStatistics = entryFromText('TenantUnreadStatistics', () =>
  directOperationText('TenantUnreadStatistics'),
);

export const INVITATION_FAILED = '邀請碼驗證失敗';

export interface TenantUnreadSummary {
  tenantUnreadCount: number;
  messageTabUnread: number;
  taskTabUnread: number;
  lineGroupUnread: number;
  serviceUnreadCount: number;
  commonUnreadCount: number;
  systemUnreadCount: number;
}

export interface InvitationCheck {
  code?: string;
  tenantId?: string;
  tenantName?: string;
  serviceNumberId?: string;
  type?: string;
  expireTime?: number | string;
}

const countOf = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;

export function unreadSummaryOf(data: Record<string, unknown>): TenantUnreadSummary {
  const service = countOf(data.serviceUnreadCount);
  const lineGroup = countOf(data.lineGroupUnreadCount);
  const system = countOf(data.systemUnreadCount);
  return {
    tenantUnreadCount: countOf(data.tenantUnreadCount),
    messageTabUnread: service + lineGroup + system,
    taskTabUnread: countOf(data.businessUnreadCount),
    lineGroupUnread: lineGroup,
    serviceUnreadCount: service,
    commonUnreadCount: countOf(data.commonUnreadCount),
    systemUnreadCount: system,
  };
}

export function createTenantOperations() {
  const channelRequests = new Map<string, Promise<PersonalTenantChannelList | null>>();

  return {
    async getTenantUnreadSummary(input: {
      tenantId: string;
      serviceNumberId?: string | null;
    }): Promise<TenantUnreadSummary | null> {
      const serviceNumberId = input.serviceNumberId?.trim();
      if (!serviceNumberId) return null;
      const data = await callOperation<Record<string, unknown>>(
        unreadStatistics,
        { request: { serviceNumberId } },
        {
          fallbackText: '取得未讀統計失敗',
          headers: input.tenantId ? { 'x-tenant-id': input.tenantId } : undefined,
        },
      );
      return unreadSummaryOf(data && typeof data === 'object' ? data : {});
    },

    /** One request per tenant at a time; the answer goes into the tenant store. */
    getPersonalTenantChannelList(tenantId: string): Promise<PersonalTenantChannelList | null> {
      const running = channelRequests.get(tenantId);
      if (running) return running;
      const request = callOperation<unknown>(
        channels.personalTenantChannelList,
        { request: { tenantId } },
        {
          fallbackText: 'PersonalTenantChannelList 載入失敗',
        },
      )
        .then((data) => {
          const list = normalizeChannelList(data);
          useTenantStore.getState().setPersonalTenantChannelList(tenantId, list);
          return list;
        })
        .catch((error: unknown) => {
          log.warn('PersonalTenantChannelList 載入失敗', error);
          return null;
        })
        .finally(() => channelRequests.delete(tenantId));
      channelRequests.set(tenantId, request);
      return request;
    },

    async verifyInvitationCode(code: string): Promise<InvitationCheck | null> {
      const data = await callOperation<Record<string, unknown> | null>(
        tenantOps.verifyInvitationCode,
        { request: { code } },
        {
          fallbackText: INVITATION_FAILED,
        },
      ).catch((error: unknown) => {
        if (error instanceof ServerError && error.message === INVITATION_FAILED && !error.msg)
          return null;
        throw error;
      });
      if (!data || typeof data !== 'object') return null;
      const text = (value: unknown) => (typeof value === 'string' && value ? value : undefined);
      return {
        code: text(data.code),
        tenantId: text(data.tenantId),
        tenantName: text(data.tenantName),
        serviceNumberId: text(data.serviceNumberId),
        type: text(data.type),
        expireTime:
          typeof data.expireTime === 'number' || typeof data.expireTime === 'string'
            ? data.expireTime
            : undefined,
      };
    },

    fetchTenantCallConfig,
    syncTenantCallConfig,
    ...memberOperations,
  };
}

export type TenantOperations = ReturnType<typeof createTenantOperations>;

let shared: TenantOperations | null = null;
export function tenantOperations(): TenantOperations {
  shared ??= createTenantOperations();
  return shared;
}
