// The server side of the customer directory: the paged lists, the total, the detail, the LINE
// group contacts and every write, each with its failure text. Every operation that needs a
// service number answers its empty result without one.
import { callOperationEnvelope } from '@/api/operationCall';
import { throwEnvelopeError, type Envelope } from '@/api/sessionLoss';
import { operationCatalogue } from '@/graphql/catalogue';
import type { OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import { directOperationEntry, type DirectOperationName } from '@/graphql/directOperations';
import { createLogger } from '@/lib/logger';
import {
  bindingFrom,
  contactFrom,
  favoriteFrom,
  itemsOf,
  labelFrom,
  lineGroupContactFrom,
  vipFrom,
} from './crmMappers';
import type {
  CrmCustomerDetail,
  CrmFavorite,
  CrmLabel,
  CrmLabelBinding,
  CrmScopeEntry,
  CrmVipBinding,
  LineGroupContact,
  ListedContact,
  ServerContact,
} from './crmTypes';
import { idOf, isRaw, numberOf, textOf, type Raw } from './crmValues';
import {
  FULL_LIST_PAGE_CAP,
  byIndex,
  byRefreshTime,
  type FullList,
  type RawPage,
} from './pagedReads';

export { FULL_LIST_PAGE_CAP, type FullList, type RawPage };

const log = createLogger('CrmRepository');
const { customers } = operationCatalogue;

export const CRM_PAGE_SIZE = 100;
export const LABEL_PAGE_SIZE = 200;

export const FAVORITE_ADD_FAILED = '加入收藏失敗';
export const FAVORITE_REMOVE_FAILED = '取消收藏失敗';
export const VIP_BIND_FAILED = '設置 VIP 失敗';
export const VIP_UNBIND_FAILED = '取消 VIP 設置失敗';
export const LINE_GROUP_CONTACTS_FAILED = '獲取群組外部客戶列表失敗';
const LIST_FAILED = '取得客戶資料失敗';

function pageOf(data: unknown): RawPage {
  const raw = isRaw(data) ? data : {};
  return {
    items: Array.isArray(raw.items) ? raw.items : [],
    hasNextPage: raw.hasNextPage === true,
    refreshTime: numberOf(raw.refreshTime),
  };
}

async function envelopeOf(
  entry: OperationCatalogueEntry,
  variables: Raw,
  failureText: string,
): Promise<Envelope> {
  return callOperationEnvelope(entry, variables, { fallbackText: failureText });
}

/** The answer's data; a refusal throws its trimmed msg, else the failure text. */
async function data(entry: OperationCatalogueEntry, variables: Raw, failureText: string) {
  const envelope = await envelopeOf(entry, variables, failureText);
  if (envelope.success === false) return throwEnvelopeError(envelope, failureText);
  return envelope.data as unknown;
}

/** Direct label and contact writes: a refusal or a failed call is false, never an error. */
async function quietWrite(name: DirectOperationName, variables: Raw): Promise<unknown> {
  try {
    const envelope = await envelopeOf(directOperationEntry(name), variables, name);
    if (envelope.success === false) {
      log.warn(`${name} refused`, { code: envelope.code, msg: envelope.msg });
      return null;
    }
    return envelope.data ?? null;
  } catch (error) {
    log.warn(`${name} failed`, error);
    return null;
  }
}

const emptyList = <T>(): FullList<T> => ({ items: [], complete: true, refreshTime: 0 });

function listedFrom(value: unknown, serviceNumberId: string, at: 'join' | 'interaction') {
  const contact = contactFrom(value, serviceNumberId);
  if (!contact) return null;
  if (contact.status !== null && contact.status !== 'Enable') return null;
  const joined = contact.createTime;
  const moment =
    at === 'join'
      ? joined
      : (contact.lastInteractionTime ?? contact.updateTime ?? contact.createTime);
  const listed: ListedContact = {
    clientId: contact.id,
    serviceNumberId: contact.serviceNumberId ?? serviceNumberId,
    at: moment,
    updatedAt: contact.updateTime,
    contactInfo: contact,
  };
  return listed;
}

function scopeFrom(value: unknown): CrmScopeEntry | null {
  if (!isRaw(value)) return null;
  return {
    id: idOf(value.id),
    scopeId: idOf(value.scopeId),
    name: textOf(value.name),
    channel: textOf(value.channel),
    code: textOf(value.code),
    avatarId: textOf(value.avatarId),
    roomId: idOf(value.roomId),
    serviceNumberId: idOf(value.serviceNumberId),
  };
}

function detailFrom(value: unknown, serviceNumberId: string): CrmCustomerDetail | null {
  if (!isRaw(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  const ref = (item: unknown) => (isRaw(item) ? idOf(item.id) : null);
  const favoriteId = ref(value.favoriteItem);
  return {
    id,
    accountId: idOf(value.accountId),
    name: textOf(value.name),
    alias: textOf(value.alias),
    avatarId: textOf(value.avatarId),
    description: textOf(value.description),
    favoriteItem: favoriteId ? { id: favoriteId } : null,
    channel: textOf(value.channel),
    contactType: textOf(value.contactType),
    openId: textOf(value.openId),
    roomId: idOf(value.roomId),
    serviceNumberId: idOf(value.serviceNumberId) ?? serviceNumberId,
    serviceRoomId: ref(value.serviceRoomItem),
    scopes: (Array.isArray(value.scopes) ? value.scopes : [])
      .map(scopeFrom)
      .filter((scope): scope is CrmScopeEntry => scope !== null),
    labels: (Array.isArray(value.labels) ? value.labels : [])
      .map((label) => (isRaw(label) ? textOf(label.name) : null))
      .filter((name): name is string => name !== null),
    phone: textOf(value.phone),
    email: textOf(value.email),
    company: textOf(value.companyName),
  };
}

const enabled = <T extends { status: string }>(items: T[]) =>
  items.filter((item) => item.status === 'Enable');

export function createRemoteCrmClient(options: { pageCap?: number } = {}) {
  const cap = options.pageCap ?? FULL_LIST_PAGE_CAP;
  const contactPage = (sn: string, pageIndex: number, refreshTime: number) =>
    data(
      customers.serviceNumberContactList,
      { request: { serviceNumberId: sn, pageIndex, pageSize: CRM_PAGE_SIZE, refreshTime } },
      LIST_FAILED,
    ).then(pageOf);
  const labelPage = (sn: string, refreshTime: number, pageIndex = 0) =>
    data(
      customers.labelList,
      {
        request: {
          serviceNumberId: sn,
          type: 'ServiceNumber',
          pageSize: LABEL_PAGE_SIZE,
          pageIndex,
          refreshTime,
        },
      },
      LIST_FAILED,
    ).then(pageOf);
  const bindingPage = (sn: string, refreshTime: number, pageIndex = 0) =>
    data(
      customers.labelObjectList,
      { request: { serviceNumberId: sn, refreshTime, pageIndex, pageSize: LABEL_PAGE_SIZE } },
      LIST_FAILED,
    ).then(pageOf);
  const vipPage = (sn: string, refreshTime: number) =>
    data(
      customers.vipLabelObjectList,
      { request: { serviceNumberId: sn, refreshTime, pageIndex: 0, pageSize: LABEL_PAGE_SIZE } },
      LIST_FAILED,
    ).then(pageOf);
  const favoritePage = (sn: string, refreshTime: number) =>
    data(
      customers.favoriteList,
      {
        request: {
          serviceNumberId: sn,
          type: 'Contact',
          refreshTime,
          pageIndex: 0,
          pageSize: CRM_PAGE_SIZE,
        },
      },
      LIST_FAILED,
    ).then(pageOf);
  const listedPage = (
    entry: OperationCatalogueEntry,
    sn: string,
    pageIndex: number,
    extra: Raw = {},
  ) =>
    data(
      entry,
      {
        request: {
          serviceNumberId: sn,
          ...extra,
          pageIndex,
          pageSize: CRM_PAGE_SIZE,
          direction: 'desc',
        },
      },
      LIST_FAILED,
    ).then(pageOf);

  const client = {
    labelPage,
    bindingPage,
    vipPage,
    favoritePage,

    async listContacts(sn: string | null, refreshTime = 0): Promise<FullList<ServerContact>> {
      if (!sn) return emptyList();
      return byIndex(
        'ServiceNumberContactList',
        (pageIndex) => contactPage(sn, pageIndex, refreshTime),
        (item) => contactFrom(item, sn),
        cap,
      );
    },
    async listRecentContacts(sn: string | null): Promise<FullList<ListedContact>> {
      if (!sn) return emptyList();
      return byIndex(
        'ServiceNumberContact24HList',
        (pageIndex) => listedPage(customers.serviceNumberContact24HList, sn, pageIndex),
        (item) => listedFrom(item, sn, 'join'),
        cap,
      );
    },
    async listActiveContacts(sn: string | null): Promise<FullList<ListedContact>> {
      if (!sn) return emptyList();
      return byIndex(
        'ServiceNumberContactInteractionList',
        (pageIndex) =>
          listedPage(customers.serviceNumberContactInteractionList, sn, pageIndex, { days: 7 }),
        (item) => listedFrom(item, sn, 'interaction'),
        cap,
      );
    },
    async listLabels(sn: string | null): Promise<FullList<CrmLabel>> {
      if (!sn) return emptyList();
      return byIndex('LabelList', (pageIndex) => labelPage(sn, 0, pageIndex), labelFrom, cap);
    },
    async listBindings(sn: string | null): Promise<FullList<CrmLabelBinding>> {
      if (!sn) return emptyList();
      return byIndex(
        'LabelObjectList',
        (pageIndex) => bindingPage(sn, 0, pageIndex),
        bindingFrom,
        cap,
      );
    },
    async listVipContacts(sn: string | null): Promise<FullList<CrmVipBinding>> {
      if (!sn) return emptyList();
      const list = await byRefreshTime(
        'VipLabelObjectList',
        (refreshTime) => vipPage(sn, refreshTime),
        (item) => vipFrom(item, sn),
        cap,
      );
      return { ...list, items: enabled(list.items) };
    },
    async listFavoriteContacts(sn: string | null): Promise<CrmFavorite[]> {
      if (!sn) return [];
      const list = await byRefreshTime(
        'FavoriteList',
        (refreshTime) => favoritePage(sn, refreshTime),
        favoriteFrom,
        cap,
      );
      return enabled(list.items).filter((item) => item.favoriteId && item.accountId);
    },

    async listClientTotalCount(sn: string | null): Promise<number> {
      if (!sn) return 0;
      const answer = await data(
        customers.serviceNumberContactTotalCount,
        { request: { serviceNumberId: sn } },
        LIST_FAILED,
      );
      const total = isRaw(answer) ? numberOf(answer.totalCount) : null;
      return total !== null && total > 0 ? Math.floor(total) : 0;
    },

    async getTenantContactDetail(
      id: string,
      sn: string | null,
      options: { forceRefresh?: boolean } = {},
    ): Promise<CrmCustomerDetail | null> {
      if (!sn || !id) return null;
      const request: Raw = { id, serviceNumberId: sn };
      if (options.forceRefresh) request.forceRefresh = true;
      const answer = await data(
        customers.tenantContactDetail,
        { request, serviceNumberId: sn },
        LIST_FAILED,
      );
      return detailFrom(answer, sn);
    },

    async lineGroupContactPage(
      sn: string,
      lineGroupId: string,
      refreshTime: number,
    ): Promise<{ items: LineGroupContact[]; hasNextPage: boolean; refreshTime: number | null }> {
      const page = pageOf(
        await data(
          directOperationEntry('LineGroupContactList'),
          { request: { serviceNumberId: sn, lineGroupId, refreshTime } },
          LINE_GROUP_CONTACTS_FAILED,
        ),
      );
      return {
        items: itemsOf(page, (item) => lineGroupContactFrom(item, sn, lineGroupId)),
        hasNextPage: page.hasNextPage,
        refreshTime: page.refreshTime,
      };
    },

    /** FAVORITE_EXIST without data answers the live favourite of the full list. */
    async addFavoriteContact(clientId: string, sn: string | null): Promise<CrmFavorite | null> {
      if (!sn) return null;
      const envelope = await envelopeOf(
        directOperationEntry('AddFavorite'),
        { request: { objectId: clientId, type: 'Contact' } },
        FAVORITE_ADD_FAILED,
      );
      const answer = envelope.data as unknown;
      if ((answer === null || answer === undefined) && envelope.code === 'FAVORITE_EXIST') {
        const all = await client.listFavoriteContacts(sn);
        return all.find((item) => item.clientId === clientId) ?? null;
      }
      if (envelope.success === false || !isRaw(answer)) {
        return throwEnvelopeError(envelope, FAVORITE_ADD_FAILED);
      }
      return favoriteFrom({ ...answer, objectId: answer.objectId ?? clientId });
    },

    /** The favourite id given, else one found in the full list by client or room id. */
    async removeFavoriteContact(
      clientId: string,
      sn: string | null,
      options: { favoriteId?: string | null; roomId?: string | null } = {},
    ): Promise<boolean> {
      let favoriteId = idOf(options.favoriteId);
      if (!favoriteId) {
        const wanted = new Set([clientId, idOf(options.roomId)].filter(Boolean));
        const all = await client.listFavoriteContacts(sn);
        const found = all.find((item) =>
          [
            item.favoriteId,
            item.clientId,
            item.contactInfo?.id,
            item.contactInfo?.roomId,
            item.contactInfo?.accountId,
          ].some((value) => value && wanted.has(value)),
        );
        favoriteId = found?.favoriteId ?? null;
      }
      if (!favoriteId) return false;
      const envelope = await envelopeOf(
        directOperationEntry('RemoveFavorite'),
        { removeFavoriteId: favoriteId },
        FAVORITE_REMOVE_FAILED,
      );
      if (envelope.success === false || envelope.data === false) {
        return throwEnvelopeError(envelope, FAVORITE_REMOVE_FAILED);
      }
      return true;
    },

    async bindVipContact(clientId: string, sn: string | null): Promise<CrmVipBinding | null> {
      if (!sn) return null;
      const envelope = await envelopeOf(
        directOperationEntry('VipBindLabelObject'),
        { request: { objectId: clientId, serviceNumberId: sn } },
        VIP_BIND_FAILED,
      );
      const binding = envelope.success === false ? null : vipFrom(envelope.data, sn);
      if (!binding) return throwEnvelopeError(envelope, VIP_BIND_FAILED);
      return binding;
    },

    async unbindVipContact(clientId: string, sn: string | null): Promise<boolean> {
      if (!sn) return false;
      const envelope = await envelopeOf(
        directOperationEntry('VipUnbindLabelObject'),
        { request: { objectId: clientId, serviceNumberId: sn } },
        VIP_UNBIND_FAILED,
      );
      if (envelope.success === false) return throwEnvelopeError(envelope, VIP_UNBIND_FAILED);
      return true;
    },

    async createLabel(input: {
      name: string;
      serviceNumberId: string;
      description?: string;
      color?: string;
    }): Promise<CrmLabel | null> {
      const request: Raw = { name: input.name.trim(), serviceNumberId: input.serviceNumberId };
      if (input.description !== undefined) request.description = input.description;
      if (input.color !== undefined) request.color = input.color;
      return labelFrom(await quietWrite('CreateLabel', { request }));
    },
    async updateLabel(input: {
      labelId: string;
      name: string;
      description?: string;
      color?: string;
    }): Promise<boolean> {
      const request: Raw = { labelId: input.labelId, name: input.name.trim() };
      if (input.description !== undefined) request.description = input.description;
      if (input.color !== undefined) request.color = input.color;
      return (await quietWrite('UpdateLabel', { request })) === true;
    },
    async deleteLabel(labelId: string): Promise<boolean> {
      return (await quietWrite('DeleteLabel', { request: { labelId } })) === true;
    },
    async addObjectToLabel(labelId: string, contactId: string): Promise<boolean> {
      const request = { labelId, objectIds: [contactId] };
      return (await quietWrite('AddObjectToLabel', { request })) === true;
    },
    async removeObjectFromLabel(labelId: string, contactId: string): Promise<boolean> {
      const request = { labelId, objectIds: [contactId] };
      return (await quietWrite('RemoveObjectFromLabel', { request })) === true;
    },
    async updateTenantContact(input: {
      id: string;
      alias?: string;
      description?: string;
    }): Promise<boolean> {
      const request: Raw = { id: input.id };
      if (input.alias !== undefined) request.alias = input.alias;
      if (input.description !== undefined) request.description = input.description;
      return (await quietWrite('UpdateTenantContact', { request })) === true;
    },
  };
  return client;
}

export type RemoteCrmClient = ReturnType<typeof createRemoteCrmClient>;
