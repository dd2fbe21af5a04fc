// The tenant half of a session: the account's tenants, the current tenant and the employee
// profile there.

/** A tenant's call configuration; only these keys are kept. */
export interface CallConfig {
  enableCall?: boolean;
  enableRecording?: boolean;
  available?: boolean;
  syncStatus?: string;
  providerCode?: string;
  failureCode?: string;
}

/** One tenant of the account, the boss service number flattened. */
export interface TenantRelation {
  type?: string;
  id: string;
  code?: string;
  name: string;
  shortName?: string;
  avatarId?: string;
  description?: string;
  unreadCount?: number;
  /** The tenant's own account. */
  accountId?: string;
  relationId?: string;
  openId?: string;
  bossServiceNumberId?: string;
  bossServiceNumberAccountId?: string;
  bossServiceNumberOwnerId?: string;
  bossServiceNumberName?: string;
  bossServiceNumberAvatarId?: string;
  bossServiceNumberDescription?: string;
  bossServiceNumberMemberRoomId?: string;
  officialServiceNumberId?: string;
  manageServiceNumberId?: string;
  systemRoomId?: string;
  joinTime?: string;
  isLastTenant?: boolean;
  callConfig?: CallConfig | null;
}

export interface BossServiceNumber {
  id: string;
  accountId?: string;
  ownerId?: string;
  name?: string;
  avatarId?: string;
  description?: string;
  memberRoomId?: string;
}

export interface TenantEmployeeProfile {
  id: string;
  accountId: string;
  tenantId: string;
  name?: string;
  channel?: string;
  personRoomId?: string;
  joinType?: string;
  status?: string;
  avatarId?: string;
}

/** The current tenant's facts, the boss service number nested. */
export interface CurrentTenantInfo extends Omit<
  TenantRelation,
  | 'bossServiceNumberId'
  | 'bossServiceNumberAccountId'
  | 'bossServiceNumberOwnerId'
  | 'bossServiceNumberName'
  | 'bossServiceNumberAvatarId'
  | 'bossServiceNumberDescription'
  | 'bossServiceNumberMemberRoomId'
> {
  bossServiceNumber: BossServiceNumber | null;
  employeeInfo: TenantEmployeeProfile | null;
}

export interface TenantContext {
  accountId: string;
  tenants: TenantRelation[];
  currentTenantId: string | null;
  currentTenantInfo: CurrentTenantInfo | null;
  currentEmployee: TenantEmployeeProfile | null;
}
