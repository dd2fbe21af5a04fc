// Server items of the customer operations as records: null or id-less items are dropped, texts
// stay texts, times become milliseconds.
import { timeValue } from '@/sync/valueRules';
import type {
  CrmFavorite,
  CrmLabel,
  CrmLabelBinding,
  CrmVipBinding,
  LineGroupContact,
  ServerContact,
} from './crmTypes';
import { idOf, isRaw, textOf, type Raw } from './crmValues';

const text = (item: Raw, key: string) => textOf(item[key]);
const time = (item: Raw, key: string) => timeValue(item[key]);

export function contactFrom(value: unknown, serviceNumberId?: string | null): ServerContact | null {
  if (!isRaw(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  return {
    id,
    accountId: idOf(value.accountId),
    name: text(value, 'name'),
    alias: text(value, 'alias'),
    avatarId: text(value, 'avatarId'),
    channel: text(value, 'channel'),
    contactType: text(value, 'contactType'),
    createTime: time(value, 'createTime'),
    updateTime: time(value, 'updateTime'),
    description: text(value, 'description'),
    roomId: idOf(value.roomId),
    status: text(value, 'status'),
    tenantId: idOf(value.tenantId),
    serviceNumberId: idOf(value.serviceNumberId) ?? serviceNumberId ?? null,
    lastInteractionTime: time(value, 'lastInteractionTime'),
  };
}

export function favoriteFrom(value: unknown): CrmFavorite | null {
  if (!isRaw(value)) return null;
  const clientId = idOf(value.objectId);
  if (!clientId) return null;
  return {
    favoriteId: idOf(value.id),
    entityId: idOf(value.entityId),
    tenantId: idOf(value.tenantId),
    accountId: idOf(value.accountId),
    userId: idOf(value.accountId),
    serviceNumberId: idOf(value.serviceNumberId),
    clientId,
    type: idOf(value.type) ?? 'Contact',
    channel: text(value, 'channel'),
    status: idOf(value.status) ?? 'Enable',
    createdAt: time(value, 'createTime'),
    updatedAt: time(value, 'updateTime'),
    contactInfo: contactFrom(value.contactInfo),
  };
}

export function vipFrom(value: unknown, serviceNumberId: string): CrmVipBinding | null {
  if (!isRaw(value)) return null;
  const vipId = idOf(value.id);
  const objectId = idOf(value.objectId);
  if (!vipId || !objectId) return null;
  return {
    vipId,
    objectId,
    entityId: idOf(value.entityId),
    tenantId: idOf(value.tenantId),
    clientId: objectId,
    serviceNumberId: idOf(value.serviceNumberId) ?? serviceNumberId,
    labelId: idOf(value.labelId),
    objectType: idOf(value.objectType) ?? 'Contact',
    status: idOf(value.status) ?? 'Enable',
    createdAt: time(value, 'createTime'),
    updatedAt: time(value, 'updateTime'),
    contactInfo: contactFrom(value.contactInfo, serviceNumberId),
  };
}

export function labelFrom(value: unknown): CrmLabel | null {
  if (!isRaw(value)) return null;
  const id = idOf(value.id);
  const name = text(value, 'name');
  if (!id || name === null) return null;
  return {
    id,
    tenantId: idOf(value.tenantId),
    serviceNumberId: idOf(value.serviceNumberId),
    name,
    description: text(value, 'description'),
    color: text(value, 'color'),
    status: idOf(value.status) ?? 'Enable',
    sourceType: text(value, 'sourceType'),
    labelType: text(value, 'type'),
    createTime: time(value, 'createTime'),
    updateTime: time(value, 'updateTime'),
  };
}

export function bindingFrom(value: unknown): CrmLabelBinding | null {
  if (!isRaw(value)) return null;
  const objectId = idOf(value.objectId);
  const labelId = idOf(value.labelId);
  if (!objectId || !labelId) return null;
  return {
    id: idOf(value.id),
    objectId,
    entityId: idOf(value.entityId),
    serviceNumberId: idOf(value.serviceNumberId),
    labelId,
    status: idOf(value.status) ?? 'Enable',
    createTime: time(value, 'createTime'),
    updateTime: time(value, 'updateTime'),
    contactInfo: contactFrom(value.contactInfo),
  };
}

export function lineGroupContactFrom(
  value: unknown,
  serviceNumberId: string,
  lineGroupId: string,
): LineGroupContact | null {
  if (!isRaw(value)) return null;
  const info = isRaw(value.contactInfo) ? value.contactInfo : {};
  const contactId = idOf(value.contactId) ?? idOf(info.id);
  if (!contactId) return null;
  return {
    serviceNumberId: idOf(value.serviceNumberId) ?? serviceNumberId,
    lineGroupId: idOf(value.lineGroupId) ?? lineGroupId,
    contactId,
    relationId: idOf(value.id),
    tenantId: idOf(value.tenantId) ?? idOf(info.tenantId),
    lineGroupRoomId: idOf(value.roomId),
    serviceRoomId: idOf(info.roomId),
    scopeId: idOf(value.scopeId),
    status: text(value, 'status'),
    contactType: text(info, 'contactType'),
    name: text(info, 'name'),
    alias: text(info, 'alias'),
    rawName: text(info, 'rawName'),
    sourceContactId: idOf(info.sourceContactId),
    avatarId: text(info, 'avatarId'),
    accountId: idOf(info.accountId),
    channel: text(info, 'channel'),
    contactCreateTime: time(info, 'createTime'),
    contactUpdateTime: time(info, 'updateTime'),
    relationCreateTime: time(value, 'createTime'),
    relationUpdateTime: time(value, 'updateTime'),
  };
}

/** The items of a page answer, mapped, null and id-less ones dropped. */
export function itemsOf<T>(page: unknown, map: (item: unknown) => T | null): T[] {
  const items = isRaw(page) && Array.isArray(page.items) ? page.items : [];
  return items.map(map).filter((item): item is T => item !== null);
}
