// The session record every login, tenant switch and profile update produces.
import type { TenantContext } from '@/tenant/tenantTypes';

export interface AuthAccount {
  id: string;
  name: string;
  mobile?: string;
  email?: string;
  countryCode?: string;
  loginType?: string;
  onlineId?: string;
  personRoomId?: string;
  systemAccountId?: string;
  loginStatus?: string;
  isMute?: boolean;
  accountType?: string;
  isInitial?: boolean;
  avatarId?: string;
}

export interface AuthContext {
  token: string;
  isAuthenticated: true;
  isNewUser: boolean;
  account: AuthAccount;
}

export interface SessionUserFacts {
  id: string;
  name: string;
  phone: string;
  lineId?: string;
  avatar?: string;
  tenantId?: string;
  tenantName?: string;
}

/** The short user record, with a `profile` holding the same facts. */
export interface SessionUser extends SessionUserFacts {
  profile?: SessionUserFacts;
}

export interface AuthSession {
  user: SessionUser;
  token: string;
  isNewUser: boolean;
  auth?: AuthContext;
  tenant?: TenantContext;
}
