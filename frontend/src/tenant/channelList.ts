// The personal tenant's channel list: LINE, LINE Login, Facebook and Instagram, each normalised.
// A channel's secret is never read: it reaches no store, log or screen.
export interface TenantChannel {
  channel: string;
  code?: string;
  status?: string;
  channelId?: string;
  botBasicId?: string;
  providerId?: string;
  memberId?: string;
  serviceNumberId?: string;
  tenantId?: string;
  channelType?: string;
  liffId?: string;
  businessCardLiffId?: string;
  joinLumoLiffId?: string;
  webhookUrl?: string;
  pageId?: string;
  pageName?: string;
  name?: string;
  pictureUrl?: string;
  messageTotalCount?: number;
  messageRemainCount?: number;
  messageUsedCount?: number;
  allowLineGroupSend?: boolean;
}

export interface PersonalTenantChannelList {
  line: TenantChannel | null;
  lineLogin: TenantChannel | null;
  facebook: TenantChannel | null;
  instagram: TenantChannel | null;
}

const DEFAULT_CHANNELS: Record<keyof PersonalTenantChannelList, string> = {
  line: 'Line',
  lineLogin: 'LineLogin',
  facebook: 'Facebook',
  instagram: 'Instagram',
};

const TEXT_FIELDS = [
  'code',
  'status',
  'channelId',
  'botBasicId',
  'providerId',
  'memberId',
  'serviceNumberId',
  'tenantId',
  'channelType',
  'liffId',
  'businessCardLiffId',
  'joinLumoLiffId',
  'webhookUrl',
  'pageId',
  'pageName',
  'name',
  'pictureUrl',
] as const;
const NUMBER_FIELDS = ['messageTotalCount', 'messageRemainCount', 'messageUsedCount'] as const;

function channelOf(raw: unknown, fallback: string): TenantChannel | null {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const record = raw as Record<string, unknown>;
  const channel: TenantChannel = {
    channel: typeof record.channel === 'string' && record.channel ? record.channel : fallback,
  };
  const target = channel as unknown as Record<string, unknown>;
  for (const key of TEXT_FIELDS) if (typeof record[key] === 'string') target[key] = record[key];
  for (const key of NUMBER_FIELDS) {
    if (typeof record[key] === 'number' && Number.isFinite(record[key])) target[key] = record[key];
  }
  if (typeof record.allowLineGroupSend === 'boolean')
    channel.allowLineGroupSend = record.allowLineGroupSend;
  return channel;
}

export function normalizeChannelList(data: unknown): PersonalTenantChannelList {
  const record =
    data && typeof data === 'object' && !Array.isArray(data)
      ? (data as Record<string, unknown>)
      : {};
  return {
    line: channelOf(record.line, DEFAULT_CHANNELS.line),
    lineLogin: channelOf(record.lineLogin, DEFAULT_CHANNELS.lineLogin),
    facebook: channelOf(record.facebook, DEFAULT_CHANNELS.facebook),
    instagram: channelOf(record.instagram, DEFAULT_CHANNELS.instagram),
  };
}
