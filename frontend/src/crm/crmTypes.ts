// The records of the customer directory.

export interface CrmFavorite {
  favoriteId: string | null;
  entityId: string | null;
  tenantId: string | null;
  accountId: string | null;
  userId: string | null;
  serviceNumberId: string | null;
  clientId: string;
  type: string;
  channel: string | null;
  status: string;
  createdAt: number | null;
  updatedAt: number | null;
  contactInfo: ServerContact | null;
}

export interface CrmClient {
  id: string;
  name: string;
  alias: string | null;
  avatar: string | null;
  serviceNumberId: string;
  favorites: CrmFavorite[];
  isVIP: boolean;
  vipLevel: number | null;
  manuallyMarked: boolean;
  joinedAt: number | null;
  lastInteraction: number | null;
  chatRoomId: string | null;
  lastIncomingAt: number | null;
  isFollowingOnly: boolean;
  totalMessages: number;
  activeDays: number;
  conversationCount: number;
  referralCount: number;
  totalPurchase: number | null;
  orderCount: number | null;
  avgOrderValue: number | null;
  statusBadge: string | null;
  unreadCount: number;
  lastMessage: string | null;
}

export interface CrmCustomer {
  id: string;
  name: string;
  avatar: string | null;
  status: string | null;
  phone: string | null;
  email: string | null;
  company: string | null;
  channels: string[];
  tags: string[];
  source: string | null;
  firstContact: string | null;
  lastContact: string | null;
  totalConversations: number;
  satisfaction: number | null;
  notes: string | null;
  remarkName: string | null;
  contactType: string | null;
  entrySourceId: string | null;
  roomId: string | null;
}

export interface CrmScopeEntry {
  id: string | null;
  scopeId: string | null;
  name: string | null;
  channel: string | null;
  code: string | null;
  avatarId: string | null;
  roomId: string | null;
  serviceNumberId: string | null;
}

export interface CrmCustomerDetail {
  id: string;
  accountId: string | null;
  name: string | null;
  alias: string | null;
  avatarId: string | null;
  description: string | null;
  favoriteItem: { id: string } | null;
  channel: string | null;
  contactType: string | null;
  openId: string | null;
  roomId: string | null;
  serviceNumberId: string | null;
  serviceRoomId: string | null;
  scopes: CrmScopeEntry[];
  labels: string[];
  phone: string | null;
  email: string | null;
  company: string | null;
}

export interface CrmVipBinding {
  vipId: string;
  objectId: string;
  entityId: string | null;
  tenantId: string | null;
  clientId: string;
  serviceNumberId: string;
  labelId: string | null;
  objectType: string;
  status: string;
  createdAt: number | null;
  updatedAt: number | null;
  contactInfo: ServerContact | null;
}

export interface CrmLabel {
  id: string;
  tenantId: string | null;
  serviceNumberId: string | null;
  name: string;
  description: string | null;
  color: string | null;
  status: string;
  sourceType: string | null;
  labelType: string | null;
  createTime: number | null;
  updateTime: number | null;
}

export interface CrmLabelBinding {
  id: string | null;
  objectId: string;
  entityId: string | null;
  serviceNumberId: string | null;
  labelId: string;
  status: string;
  createTime: number | null;
  updateTime: number | null;
  contactInfo: ServerContact | null;
}

/** A contact as the server lists it. */
export interface ServerContact {
  id: string;
  accountId: string | null;
  name: string | null;
  alias: string | null;
  avatarId: string | null;
  channel: string | null;
  contactType: string | null;
  createTime: number | null;
  updateTime: number | null;
  description: string | null;
  roomId: string | null;
  status: string | null;
  tenantId: string | null;
  serviceNumberId: string | null;
  lastInteractionTime: number | null;
}

export interface ListedContact {
  clientId: string;
  serviceNumberId: string;
  /** The join time (24-hour list) or the last interaction (7-day list). */
  at: number | null;
  updatedAt: number | null;
  contactInfo: ServerContact;
}

export interface LineGroupContact {
  serviceNumberId: string;
  lineGroupId: string;
  contactId: string;
  relationId: string | null;
  tenantId: string | null;
  lineGroupRoomId: string | null;
  serviceRoomId: string | null;
  scopeId: string | null;
  status: string | null;
  contactType: string | null;
  name: string | null;
  alias: string | null;
  rawName: string | null;
  sourceContactId: string | null;
  avatarId: string | null;
  accountId: string | null;
  channel: string | null;
  contactCreateTime: number | null;
  contactUpdateTime: number | null;
  relationCreateTime: number | null;
  relationUpdateTime: number | null;
}

export interface CategoryList {
  items: CrmClient[];
  totalCount: number;
}

export interface VipAudience {
  customerIds: string[];
  totalCount: number;
  labelId: string | null;
}

export interface TagCloudCustomer {
  id: string;
  name: string;
  avatar: string | null;
  channel: string | null;
  roomId: string | null;
  remarkName: string | null;
  lastMessage: string | null;
  roomStatus: string | null;
  isVIP: boolean;
  tags: string[];
  lastContactAt: number | null;
}

export interface TagCloudTag extends CrmLabel {
  customerIds: string[];
  customers: TagCloudCustomer[];
}

export interface TagCloudSnapshot {
  tags: TagCloudTag[];
  untaggedCustomers: TagCloudCustomer[];
}

export interface LabelScope {
  tenantId?: string | null;
  serviceNumberId?: string | null;
}
