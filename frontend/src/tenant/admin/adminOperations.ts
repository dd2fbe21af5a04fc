// The administration operations of the `tenant` namespace: service-number members, invitations,
// the service number's profile and avatar, its service settings, the channel binds and the Meta
// authorisation sessions, and the quota overview. Without a server data source the reads answer
// empty values and every write fails with the capability it lacks.
import { callOperation } from '@/api/operationCall';
import type { DataClientContext } from '@/api/dataClient';
import { operationCatalogue } from '@/graphql/catalogue';
import { EMPTY_QUOTA_OVERVIEW, normalizeQuotaOverview, type QuotaOverview } from './quotaOverview';

const { tenant: ops, channels } = operationCatalogue;

export const CAPABILITY_TEXTS = {
  members: '目前資料源不支援成員管理寫側',
  invitation: '目前資料源不支援邀請碼寫側',
  serviceNumber: '目前資料源不支援服務號資料寫側',
  serviceSettings: '目前資料源不支援服務設定寫側',
  channels: '目前資料源不支援渠道綁定寫側',
  metaOAuth: '目前資料源不支援 Meta 授權寫側',
} as const;

export type MemberPrivilegeChange = 'Manager' | 'Common';

export interface Invitation {
  code: string;
  text?: string;
  type?: string;
  expireTime?: number;
}

export interface ServiceNumberUpdate {
  avatarId?: string;
  code?: string;
  description?: string;
  id?: string;
  memberRoomId?: string;
  name?: string;
  status?: string;
  tenantId?: string;
  type?: string;
}

export interface MetaOAuthAccount {
  id: string;
  name?: string;
  accessToken?: string;
  pictureUrl?: string;
  groupCode?: string;
  groupName?: string;
}

export interface MetaOAuthSession {
  state: string;
  channel?: string;
  serviceNumberId?: string;
  status?: string;
  redirectUri?: string;
  authorizeUrl?: string;
  accounts: MetaOAuthAccount[];
  error?: string;
  errorMessage?: string;
}

export interface LineChannelForm {
  providerId: string;
  channelId: string;
  channelSecret: string;
  serviceNumberId: string;
}

const text = (value: unknown): string | undefined =>
  typeof value === 'string' && value ? value : undefined;

export function invitationOf(data: unknown): Invitation {
  if (typeof data === 'string') return { code: data, text: data };
  const record = data && typeof data === 'object' ? (data as Record<string, unknown>) : {};
  const expire = Number(record.expireTime);
  return {
    code: text(record.code) ?? text(record.inviteCode) ?? text(record.text) ?? '',
    text: text(record.text),
    type: text(record.type),
    expireTime: record.expireTime != null && Number.isFinite(expire) ? expire : undefined,
  };
}

function metaSessionOf(data: unknown): MetaOAuthSession | null {
  if (!data || typeof data !== 'object') return null;
  const record = data as Record<string, unknown>;
  const state = text(record.state);
  if (!state) return null;
  const accounts = (Array.isArray(record.accounts) ? record.accounts : [])
    .filter(
      (a): a is Record<string, unknown> =>
        !!a && typeof a === 'object' && !!text((a as Record<string, unknown>).id),
    )
    .map((a) => ({
      id: String(a.id),
      name: text(a.name),
      accessToken: text(a.accessToken),
      pictureUrl: text(a.pictureUrl),
      groupCode: text(a.groupCode),
      groupName: text(a.groupName),
    }));
  return {
    state,
    channel: text(record.channel),
    serviceNumberId: text(record.serviceNumberId),
    status: text(record.status),
    redirectUri: text(record.redirectUri),
    authorizeUrl: text(record.authorizeUrl),
    accounts,
    error: text(record.error),
    errorMessage: text(record.errorMessage),
  };
}

/** Bind and unbind calls answer the envelope's data, false when it is absent. */
async function channelCall(
  entry: (typeof channels)[keyof typeof channels],
  request: Record<string, unknown>,
  fallbackText: string,
): Promise<unknown> {
  return callOperation<unknown>(entry, { request }, { fallbackText }).catch((error: unknown) => {
    if (error instanceof Error && error.message === fallbackText && !('msg' in error && error.msg))
      return false;
    throw error;
  });
}

function serverAdminOperations() {
  return {
    async setMemberPrivilege(input: {
      serviceNumberId: string;
      memberId: string;
      privilege: MemberPrivilegeChange;
    }): Promise<void> {
      await callOperation<unknown>(
        ops.setMemberPrivilege,
        { request: input },
        { fallbackText: '角色調整失敗' },
      );
    },

    async deleteMembers(input: { serviceNumberId: string; memberIds: string[] }): Promise<void> {
      const data = await callOperation<unknown>(
        ops.deleteMembers,
        { request: input },
        { fallbackText: '移除成員失敗' },
      );
      if (data === false) throw new Error('移除成員失敗');
    },

    async createInvitation(input: {
      tenantId: string;
      serviceNumberId: string;
      type?: string;
    }): Promise<Invitation> {
      const data = await callOperation<unknown>(
        ops.createInvitation,
        {
          request: {
            type: input.type ?? 'JoinTenant',
            tenantId: input.tenantId,
            serviceNumberId: input.serviceNumberId,
          },
        },
        { fallbackText: '建立邀請失敗' },
      );
      return invitationOf(data);
    },

    async createShortLink(request: Record<string, unknown>): Promise<string> {
      const data = await callOperation<unknown>(
        ops.createShortLink,
        { request },
        { fallbackText: '建立短連結失敗' },
      );
      return typeof data === 'string' ? data : '';
    },

    joinTenantByInvitationCode(code: string) {
      return callOperation<Record<string, unknown>>(
        ops.verifyInvitationCode,
        { request: { code } },
        { fallbackText: '邀請碼驗證失敗' },
      );
    },

    async updateServiceNumberProfile(
      input: { id: string } & ({ name: string } | { description: string }),
    ): Promise<ServiceNumberUpdate> {
      const fallbackText = '更新服務號資料失敗';
      const data = await callOperation<ServiceNumberUpdate>(
        ops.updateServiceNumber,
        { request: input },
        { fallbackText },
      );
      if (!data || typeof data !== 'object' || !data.id) throw new Error(fallbackText);
      return data;
    },

    async setServiceNumberAvatar(input: { id: string; file: Blob }): Promise<string> {
      const fallbackText = '更新服務號頭圖失敗';
      const data = await callOperation<unknown>(
        ops.setServiceNumberAvatar,
        { request: { id: input.id, file: null } },
        { fallbackText, files: [input.file] },
      );
      if (typeof data !== 'string' || !data) throw new Error(fallbackText);
      return data;
    },

    getServiceNumberConfig(serviceNumberId: string): Promise<Record<string, unknown> | null> {
      return callOperation<Record<string, unknown> | null>(
        ops.serviceNumberConfigItem,
        { request: { serviceNumberId } },
        { fallbackText: '载入服务号设置失败' },
      ).catch(nullWhenAbsent('载入服务号设置失败'));
    },

    async saveServiceNumberConfig(request: Record<string, unknown>): Promise<boolean> {
      const data = await callOperation<unknown>(
        ops.saveServiceNumberConfig,
        { request },
        { fallbackText: '保存服务号设置失败' },
      );
      return data === true;
    },

    getServiceNumberRobot(serviceNumberId: string): Promise<Record<string, unknown> | null> {
      return callOperation<Record<string, unknown> | null>(
        ops.serviceNumberRobotItem,
        { request: { serviceNumberId } },
        { fallbackText: '载入服务号设置失败' },
      ).catch(nullWhenAbsent('载入服务号设置失败'));
    },

    saveServiceNumberRobot(request: Record<string, unknown>): Promise<unknown> {
      return callOperation<unknown>(
        ops.saveServiceNumberRobot,
        { request },
        { fallbackText: '保存服务号设置失败' },
      );
    },

    bindLineLoginChannel: (request: LineChannelForm) =>
      channelCall(channels.bindLineLoginChannel, { ...request }, '綁定失敗'),
    unbindLineLoginChannel: (serviceNumberId: string) =>
      channelCall(channels.unbindLineLoginChannel, { serviceNumberId }, '解除綁定失敗'),
    bindLineChannel: (lineDto: LineChannelForm) =>
      channelCall(channels.bindLineChannel, { ...lineDto }, '綁定失敗'),
    unbindLineChannel: (serviceNumberId: string) =>
      channelCall(channels.unbindLineChannel, { serviceNumberId }, '解除綁定失敗'),
    setLineGroupSendConfig: (input: { serviceNumberId: string; allowLineGroupSend: boolean }) =>
      channelCall(channels.setLineGroupSendConfig, { ...input }, 'LINE 群組主動推送設定更新失敗'),
    bindFacebookChannel: (request: {
      serviceNumberId: string;
      code: string;
      accessToken: string;
      name?: string;
    }) => channelCall(channels.bindFacebookChannel, { ...request }, '綁定失敗'),
    unbindFacebookChannel: (serviceNumberId: string) =>
      channelCall(channels.unbindFacebookChannel, { serviceNumberId }, '解除綁定失敗'),
    bindInstagramChannel: (instagramDto: {
      serviceNumberId: string;
      code: string;
      accessToken: string;
      name?: string;
      pictureUrl?: string;
      groupCode?: string;
      groupName?: string;
    }) => channelCall(channels.bindInstagramChannel, { ...instagramDto }, '綁定失敗'),
    unbindInstagramChannel: (serviceNumberId: string) =>
      channelCall(channels.unbindInstagramChannel, { serviceNumberId }, '解除綁定失敗'),

    async createMetaOAuthSession(input: {
      channel: 'facebook' | 'instagram';
      serviceNumberId: string;
    }): Promise<MetaOAuthSession> {
      const fallbackText = '建立 Meta 授權會話失敗';
      const data = await callOperation<unknown>(
        channels.createMetaOAuthSession,
        { request: input },
        { fallbackText },
      );
      const session = metaSessionOf(data);
      if (!session) throw new Error(fallbackText);
      return session;
    },

    async pollMetaOAuthSession(state: string): Promise<MetaOAuthSession> {
      const fallbackText = '查詢 Meta 授權會話失敗';
      const data = await callOperation<unknown>(
        channels.pollMetaOAuthSession,
        { request: { state } },
        { fallbackText },
      );
      const session = metaSessionOf(data);
      if (!session) throw new Error(fallbackText);
      return session;
    },

    async getTenantQuotaUsageOverview(): Promise<QuotaOverview> {
      const data = await callOperation<unknown>(ops.tenantQuotaUsageOverview, undefined, {
        fallbackText: '載入配額概覽失敗',
      });
      return normalizeQuotaOverview(data);
    },
  };
}

/** A record the server has not stored yet answers null, not a failure. */
function nullWhenAbsent(fallbackText: string) {
  return (error: unknown): null => {
    if (error instanceof Error && error.message === fallbackText && !('msg' in error && error.msg))
      return null;
    throw error;
  };
}

export type TenantAdminOperations = ReturnType<typeof serverAdminOperations>;

const refuse = (capability: string) => () => Promise.reject(new Error(capability));

/** Without a server: reads answer empty values, writes fail with the missing capability. */
function localAdminOperations(): TenantAdminOperations {
  const t = CAPABILITY_TEXTS;
  return {
    setMemberPrivilege: refuse(t.members),
    deleteMembers: refuse(t.members),
    createInvitation: refuse(t.invitation),
    createShortLink: refuse(t.invitation),
    joinTenantByInvitationCode: refuse(t.invitation),
    updateServiceNumberProfile: refuse(t.serviceNumber),
    setServiceNumberAvatar: refuse(t.serviceNumber),
    getServiceNumberConfig: () => Promise.resolve(null),
    saveServiceNumberConfig: refuse(t.serviceSettings),
    getServiceNumberRobot: () => Promise.resolve(null),
    saveServiceNumberRobot: refuse(t.serviceSettings),
    bindLineLoginChannel: refuse(t.channels),
    unbindLineLoginChannel: refuse(t.channels),
    bindLineChannel: refuse(t.channels),
    unbindLineChannel: refuse(t.channels),
    setLineGroupSendConfig: refuse(t.channels),
    bindFacebookChannel: refuse(t.channels),
    unbindFacebookChannel: refuse(t.channels),
    bindInstagramChannel: refuse(t.channels),
    unbindInstagramChannel: refuse(t.channels),
    createMetaOAuthSession: refuse(t.metaOAuth),
    pollMetaOAuthSession: refuse(t.metaOAuth),
    getTenantQuotaUsageOverview: () => Promise.resolve({ ...EMPTY_QUOTA_OVERVIEW, items: [] }),
  };
}

export function createTenantAdminOperations(context: DataClientContext): TenantAdminOperations {
  if (context.dataMode !== 'real') return localAdminOperations();
  return serverAdminOperations();
}
