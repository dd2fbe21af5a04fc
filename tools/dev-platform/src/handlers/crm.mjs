// Customer operations of the demo boss service number: the contact lists, detail and remark, the
// favourite and VIP writes (each pushing its notice), labels and their bindings with the
// service number's limits, and the LINE group contacts.
import { Refusal } from '../refusal.mjs';
import { BINDING_LIMIT, CRM_TENANT, LABEL_LIMIT } from '../crmData.mjs';

const text = (value) => (typeof value === 'string' ? value.trim() : '');

function crmOf(store, serviceNumberId) {
  if (serviceNumberId && serviceNumberId !== store.crm.serviceNumberId) return null;
  return store.crm;
}

const emptyPage = { items: [], count: 0, totalCount: 0, hasNextPage: false, refreshTime: 0 };

function pushTenant(store, realtime, payload) {
  for (const account of store.accounts) {
    if (store.isMember(account.accountId, CRM_TENANT)) realtime?.push(account.accountId, payload);
  }
}

function notice(code, event, content) {
  return { name: 'Lumo.Notice', code, event, tenantId: CRM_TENANT, content };
}

function needContact(crm, id) {
  const contact = crm.contact(text(id));
  if (!contact) throw new Refusal('客戶不存在', { code: 'CONTACT_NOT_FOUND' });
  return contact;
}

export const crmHandlers = {
  ServiceNumberContactList({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return crm ? crm.contactPage(request ?? {}) : emptyPage;
  },
  ServiceNumberContact24HList({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return crm ? crm.recentPage(request ?? {}) : emptyPage;
  },
  ServiceNumberContactInteractionList({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return crm ? crm.activePage(request ?? {}) : emptyPage;
  },
  ServiceNumberContactTotalCount({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return { totalCount: crm ? crm.totalCount() : 0 };
  },
  TenantContactDetail({ request, serviceNumberId }, { store, session }) {
    const crm = crmOf(store, request?.serviceNumberId ?? serviceNumberId);
    const contact = crm?.contact(text(request?.id));
    if (!contact) throw new Refusal('客戶不存在', { code: 'CONTACT_NOT_FOUND' });
    const favorite = store.accountData.liveFavoriteOf(session.accountId, contact.id, crm.serviceNumberId);
    return {
      ...crm.contactInfo(contact.id),
      openId: null,
      isFavorite: Boolean(favorite),
      favoriteItem: favorite ? { id: favorite.id } : null,
      serviceRoomItem: contact.serviceRoomId || contact.roomId ? { id: contact.serviceRoomId ?? contact.roomId } : null,
      labels: crm.labelsOf(contact.id),
      scopes: contact.scopes.map((scope) => ({ ...scope, customerId: contact.id, serviceNumberId: crm.serviceNumberId, tenantId: CRM_TENANT, status: 'Enable' })),
    };
  },
  UpdateTenantContact({ request }, { store }) {
    needContact(store.crm, request?.id);
    store.crm.updateContact(request);
    return true;
  },
  AddFavorite({ request }, { store, session, realtime }) {
    const crm = store.crm;
    const contact = needContact(crm, request?.objectId);
    if (store.accountData.liveFavoriteOf(session.accountId, contact.id, crm.serviceNumberId)) {
      throw new Refusal('已經收藏過了', { code: 'FAVORITE_EXIST' });
    }
    const favorite = store.accountData.saveFavorite(session.accountId, {
      objectId: contact.id,
      serviceNumberId: crm.serviceNumberId,
      tenantId: CRM_TENANT,
      channel: contact.channel,
    });
    realtime?.push(
      session.accountId,
      notice('Favorite', 'Add', { objectId: contact.id, ownerId: session.accountId, serviceNumberId: crm.serviceNumberId, createTime: favorite.createTime }),
    );
    return favorite;
  },
  RemoveFavorite({ removeFavoriteId }, { store, session, realtime }) {
    const existing = store.accountData.favorite(session.accountId, text(removeFavoriteId));
    if (!existing || existing.status !== 'Enable') throw new Refusal('收藏不存在', { code: 'FAVORITE_NOT_FOUND' });
    store.accountData.saveFavorite(session.accountId, { ...existing, status: 'Disable' });
    realtime?.push(
      session.accountId,
      notice('Favorite', 'Remove', { objectId: existing.objectId, ownerId: session.accountId, serviceNumberId: existing.serviceNumberId }),
    );
    return true;
  },
  VipLabelObjectList({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return crm ? crm.vipPage(request ?? {}) : { ...emptyPage, pageIndex: 0 };
  },
  VipBindLabelObject({ request }, { store, realtime }) {
    const contact = needContact(store.crm, request?.objectId);
    const binding = store.crm.bindVip(contact.id);
    pushTenant(store, realtime, notice('LabelObject', 'VIPBind', { labelObject: binding }));
    return binding;
  },
  VipUnbindLabelObject({ request }, { store, realtime }) {
    const contact = needContact(store.crm, request?.objectId);
    const binding = store.crm.unbindVip(contact.id);
    pushTenant(store, realtime, notice('LabelObject', 'VIPUnBind', { labelObject: binding }));
    return true;
  },
  LabelList({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return crm ? crm.labelPage(request ?? {}) : emptyPage;
  },
  LabelObjectList({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return crm ? crm.bindingPage(request ?? {}) : emptyPage;
  },
  CreateLabel({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    const name = text(request?.name);
    if (!crm || !name) throw new Refusal('標籤名稱不可為空', { code: 'LABEL_INVALID' });
    if (crm.liveLabelCount() >= LABEL_LIMIT) throw new Refusal(`標籤數量已達上限 ${LABEL_LIMIT}`, { code: 'LABEL_LIMIT' });
    return crm.createLabel({ name, description: request.description, color: request.color });
  },
  UpdateLabel({ request }, { store }) {
    const label = store.crm.label(text(request?.labelId));
    const name = text(request?.name);
    if (!label || label.status === 'Delete' || !name) throw new Refusal('標籤不存在', { code: 'LABEL_NOT_FOUND' });
    const fields = { name };
    if (request.description !== undefined && request.description !== null) fields.description = request.description;
    if (request.color !== undefined && request.color !== null) fields.color = request.color;
    store.crm.updateLabel(label.id, fields);
    return true;
  },
  DeleteLabel({ request }, { store }) {
    const label = store.crm.label(text(request?.labelId));
    if (!label || label.status === 'Delete') throw new Refusal('標籤不存在', { code: 'LABEL_NOT_FOUND' });
    store.crm.deleteLabel(label.id);
    return true;
  },
  AddObjectToLabel({ request }, { store }) {
    const label = store.crm.label(text(request?.labelId));
    if (!label || label.status === 'Delete') throw new Refusal('標籤不存在', { code: 'LABEL_NOT_FOUND' });
    const ids = (request.objectIds ?? []).map(text).filter(Boolean);
    if (store.crm.liveBindingCount(label.id) + ids.length > BINDING_LIMIT) {
      throw new Refusal(`標籤客戶數已達上限 ${BINDING_LIMIT}`, { code: 'LABEL_OBJECT_LIMIT' });
    }
    for (const id of ids) store.crm.bind(label.id, id);
    return true;
  },
  RemoveObjectFromLabel({ request }, { store }) {
    const label = store.crm.label(text(request?.labelId));
    if (!label) throw new Refusal('標籤不存在', { code: 'LABEL_NOT_FOUND' });
    for (const id of (request.objectIds ?? []).map(text).filter(Boolean)) store.crm.unbind(label.id, id);
    return true;
  },
  LineGroupContactList({ request }, { store }) {
    const crm = crmOf(store, request?.serviceNumberId);
    return crm ? crm.lineGroupPage(request ?? {}) : emptyPage;
  },
};
