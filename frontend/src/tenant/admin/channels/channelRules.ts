// The channels tab's fixed facts: its four cards, their counts, which authorisation addresses
// may be opened, and what a polled Meta session means.
import { isDevelopmentBuild } from '@/pexo/pexoUrls';
import type { PersonalTenantChannelList } from '../../channelList';
import type { MetaOAuthAccount, MetaOAuthSession } from '../adminOperations';

export type ChannelKey = keyof PersonalTenantChannelList;
export type MetaChannel = 'facebook' | 'instagram';

export interface ChannelCard {
  key: ChannelKey;
  title: string;
  channelType: string;
}

export const CHANNEL_CARDS: readonly ChannelCard[] = [
  { key: 'lineLogin', title: 'LINE Login', channelType: 'LineLogin' },
  { key: 'line', title: 'LINE OA', channelType: 'Line' },
  { key: 'facebook', title: 'Facebook Messenger', channelType: 'Facebook' },
  { key: 'instagram', title: 'Instagram DM', channelType: 'Instagram' },
];

export const isMetaChannel = (key: ChannelKey): key is MetaChannel =>
  key === 'facebook' || key === 'instagram';

/** A channel is bound when its record is present. */
export function channelCounts(list: PersonalTenantChannelList | null): {
  bound: number;
  unbound: number;
} {
  const bound = CHANNEL_CARDS.filter((card) => !!list?.[card.key]).length;
  return { bound, unbound: CHANNEL_CARDS.length - bound };
}

/** LINE OA can be bound only once LINE Login is. */
export const cardDisabled = (key: ChannelKey, list: PersonalTenantChannelList | null): boolean =>
  key === 'line' && !list?.lineLogin;

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

/**
 * The Meta authorisation page opens only over https; development builds also take the loopback
 * dev platform's own pages.
 */
export function isAllowedAuthorizeUrl(value: string | undefined): boolean {
  if (!value) return false;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  if (url.username || url.password) return false;
  if (url.protocol === 'https:') return true;
  return isDevelopmentBuild() && url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname);
}

export type MetaPollOutcome =
  | { kind: 'pending' }
  | { kind: 'account'; account: MetaOAuthAccount }
  | { kind: 'failed'; text: string };

export const META_TIMEOUT_TEXT = 'Meta 授權逾時，請重新操作';
export const META_CANCELLED_TEXT = 'Meta 授權已取消';

export function metaPollOutcome(session: MetaOAuthSession): MetaPollOutcome {
  switch (session.status) {
    case 'Completed': {
      const [account] = session.accounts;
      return account
        ? { kind: 'account', account }
        : { kind: 'failed', text: 'Meta 授權完成，但未取得可綁定帳號' };
    }
    case 'Failed':
      return { kind: 'failed', text: session.errorMessage?.trim() || 'Meta 授權失敗' };
    case 'Expired':
      return { kind: 'failed', text: 'Meta 授權已逾時，請重新操作' };
    default:
      return { kind: 'pending' };
  }
}
