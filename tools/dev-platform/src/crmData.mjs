// Customers of the demo boss service number: contacts, labels and their bindings, the VIP
// bindings, the 24-hour and 7-day lists and a LINE group's contacts. Every change stamps an
// update time, so the lists page from a refreshTime.

export const CRM_SERVICE_NUMBER = 'sn-demo-boss';
export const CRM_TENANT = 'tenant-demo';
export const VIP_LABEL_ID = 'label-vip-demo';
export const LINE_GROUP_ID = 'room-line-group-crm';
export const CHAT_LINE_GROUP_ID = 'room-group-02';
export const LABEL_LIMIT = 50;
export const BINDING_LIMIT = 100;
const BASE_TIME = Date.UTC(2026, 10, 1, 8, 0, 0);
const HOUR = 3600000;
const DAY = 24 * HOUR;
const CHANNELS = ['Line', 'Facebook', 'Instagram', 'Whatsapp', 'Webchat'];
const pad = (n, width = 3) => String(n).padStart(width, '0');

function seedContacts(now) {
  const contacts = [];
  const add = (fields) => {
    const index = contacts.length + 1;
    contacts.push({
      name: `客戶 ${pad(index)}`,
      alias: null,
      avatarId: '',
      channel: CHANNELS[index % CHANNELS.length],
      contactType: 'Normal',
      createTime: BASE_TIME + index * HOUR,
      updateTime: BASE_TIME + index * HOUR,
      description: '',
      roomId: null,
      status: 'Enable',
      tenantId: CRM_TENANT,
      serviceNumberId: CRM_SERVICE_NUMBER,
      accountId: null,
      serviceRoomId: null,
      scopes: [],
      ...fields,
    });
  };
  // the customers of the seeded service rooms, with those rooms; the first two have accounts
  // whose business-card profiles are authorised and not yet authorised (the rest have none)
  const CARD_ACCOUNTS = ['acc-customer-authorized', 'acc-customer-unauthorized'];
  for (let i = 1; i <= 10; i += 1) {
    add({
      id: `contact-room-svc-active-${pad(i, 2)}`,
      name: `服務客戶 ${pad(i, 2)}`,
      roomId: `room-svc-active-${pad(i, 2)}`,
      accountId: CARD_ACCOUNTS[i - 1] ?? null,
    });
  }
  // rooms known only from the detail or from a scope, and no room at all
  add({ id: 'cust-room-detail', name: '詳情才有聊天室', serviceRoomId: 'room-svc-active-11' });
  add({
    id: 'cust-room-scope',
    name: '渠道才有聊天室',
    scopes: [{ id: 'scope-1', scopeId: 'scope-line-1', name: 'LINE 名稱', channel: 'Line', code: 'line', roomId: 'room-svc-active-12', avatarId: '' }],
  });
  add({ id: 'cust-no-room', name: '沒有聊天室' });
  add({ id: 'cust-percent', name: '100%滿意' });
  add({ id: 'cust-underscore', name: 'under_score' });
  add({ id: 'cust-hostile', name: '<img src=x onerror=alert(1)>' });
  add({ id: 'cust-anonymous', name: '匿名訪客', contactType: 'Anonymous', channel: 'Webchat' });
  add({ id: 'cust-independent', name: '群組獨立客戶', channel: 'Line' });
  while (contacts.length < 120) add({ id: `cust-${pad(contacts.length + 1)}` });
  // the newest ten joined within the last day; the first thirty wrote within the week
  const recent = contacts.slice(-10).map((contact, index) => ({ clientId: contact.id, joinedAt: now - (index + 1) * HOUR }));
  const active = contacts.slice(0, 30).map((contact, index) => ({ clientId: contact.id, lastInteractionTime: now - (index + 1) * 5 * HOUR }));
  return { contacts, recent, active };
}

const SEED_LABELS = [
  { id: 'label-important', name: '重要', color: '#e53935' },
  { id: 'label-prospect', name: '潛在客戶', color: null },
  { id: 'label-repeat', name: '回購', color: 'red;background:url(x)' },
  { id: 'label-follow', name: '待追蹤', color: '#1e88e5' },
];

export function createCrmData({ accountData, now = Date.now } = {}) {
  let lastTime = 0;
  let nextId = 1;
  const stamp = () => {
    lastTime = Math.max(now(), lastTime + 1);
    return lastTime;
  };
  const seeded = seedContacts(now());
  const contacts = new Map(seeded.contacts.map((contact) => [contact.id, contact]));
  const labels = new Map();
  const bindings = new Map();
  const vip = new Map();
  const lineGroup = [];
  const bindingKey = (labelId, objectId) => `${labelId}|${objectId}`;

  const contactInfo = (id) => {
    const contact = contacts.get(id);
    if (!contact) return null;
    const { scopes: _scopes, serviceRoomId: _room, ...info } = contact;
    return info;
  };
  const liveLabels = () => [...labels.values()].filter((label) => label.status !== 'Delete');
  const liveBindings = (labelId) =>
    [...bindings.values()].filter((binding) => binding.labelId === labelId && binding.status !== 'Delete');

  function saveLabel(fields) {
    const t = stamp();
    const existing = labels.get(fields.id);
    const label = {
      tenantId: CRM_TENANT,
      serviceNumberId: CRM_SERVICE_NUMBER,
      description: null,
      color: null,
      status: 'Enable',
      sourceType: 'Manual',
      type: 'ServiceNumber',
      createTime: existing?.createTime ?? t,
      ...existing,
      ...fields,
      updateTime: t,
    };
    labels.set(label.id, label);
    return label;
  }
  function saveBinding(labelId, objectId, status = 'Enable') {
    const t = stamp();
    const key = bindingKey(labelId, objectId);
    const existing = bindings.get(key);
    const binding = {
      id: existing?.id ?? `binding-${nextId++}`,
      objectId,
      entityId: objectId,
      serviceNumberId: CRM_SERVICE_NUMBER,
      labelId,
      status,
      createTime: existing?.createTime ?? t,
      updateTime: t,
    };
    bindings.set(key, binding);
    return binding;
  }
  function saveVip(objectId, status) {
    const t = stamp();
    const existing = vip.get(objectId);
    const binding = {
      id: existing?.id ?? `vip-${objectId}`,
      objectId,
      serviceNumberId: CRM_SERVICE_NUMBER,
      labelId: VIP_LABEL_ID,
      status,
      createTime: existing?.createTime ?? t,
      updateTime: t,
    };
    vip.set(objectId, binding);
    return binding;
  }

  for (const label of SEED_LABELS) saveLabel(label);
  ['contact-room-svc-active-01', 'contact-room-svc-active-02', 'cust-hostile', 'cust-015'].forEach((id) => saveBinding('label-important', id));
  ['contact-room-svc-active-02', 'cust-020', 'cust-021'].forEach((id) => saveBinding('label-prospect', id));
  ['cust-030'].forEach((id) => saveBinding('label-repeat', id));
  ['contact-room-svc-active-03', 'cust-040', 'cust-041', 'cust-042', 'cust-043', 'cust-044'].forEach((id) => saveVip(id, 'Enable'));
  // favourites of both accounts, oldest first
  const favoriteSeeds = {
    'acc-demo-owner': ['contact-room-svc-active-01', 'contact-room-svc-active-04', 'cust-hostile', 'cust-050', 'cust-051', 'cust-052', 'cust-053', 'cust-054'],
    'acc-demo-agent': ['contact-room-svc-active-01', 'cust-060', 'cust-061', 'cust-062', 'cust-063'],
  };
  for (const [accountId, ids] of Object.entries(favoriteSeeds)) {
    for (const objectId of ids) accountData?.saveFavorite(accountId, { objectId, serviceNumberId: CRM_SERVICE_NUMBER, tenantId: CRM_TENANT, channel: contacts.get(objectId)?.channel });
  }
  // a LINE group with two pages of contacts, one of them an independent customer
  for (let i = 1; i <= 60; i += 1) {
    const contactId = i === 1 ? 'cust-independent' : `line-member-${pad(i)}`;
    const t = stamp();
    lineGroup.push({
      id: `relation-${pad(i)}`,
      createTime: t,
      updateTime: t,
      tenantId: CRM_TENANT,
      serviceNumberId: CRM_SERVICE_NUMBER,
      lineGroupId: LINE_GROUP_ID,
      roomId: LINE_GROUP_ID,
      scopeId: `scope-${contactId}`,
      contactId,
      status: 'Enable',
      contactInfo: {
        id: contactId,
        name: i === 1 ? '群組獨立客戶' : `群組成員 ${pad(i)}`,
        alias: null,
        rawName: `member ${i}`,
        contactType: i === 1 ? 'independent' : 'member',
        avatarId: '',
        createTime: t,
        updateTime: t,
        status: 'Enable',
        accountId: null,
        tenantId: CRM_TENANT,
        channel: 'Line',
        roomId: null,
        sourceContactId: null,
      },
    });
  }

  // the chat's LINE group 02 holds a member customer and the independent one
  for (const source of [lineGroup[1], lineGroup[0]]) {
    lineGroup.push({ ...source, id: `chat-group-${source.id}`, lineGroupId: CHAT_LINE_GROUP_ID, roomId: CHAT_LINE_GROUP_ID });
  }

  /** Items changed after refreshTime, oldest first, page pageIndex (from 0). */
  function changedPage(items, refreshTime, pageSize, pageIndex = 0) {
    const after = Number(refreshTime) || 0;
    const start = (Number(pageIndex) || 0) * pageSize;
    const changed = items.filter((item) => item.updateTime > after).sort((a, b) => a.updateTime - b.updateTime);
    const taken = changed.slice(start, start + pageSize);
    return {
      items: taken,
      count: taken.length,
      totalCount: changed.length,
      refreshTime: taken.length ? taken[taken.length - 1].updateTime : after,
      hasNextPage: changed.length > start + taken.length,
    };
  }
  function indexPage(items, pageIndex, pageSize) {
    const start = (Number(pageIndex) || 0) * pageSize;
    const taken = items.slice(start, start + pageSize);
    return { items: taken, count: taken.length, totalCount: items.length, hasNextPage: start + pageSize < items.length, refreshTime: lastTime };
  }
  const withContact = (item) => ({ ...item, contactInfo: contactInfo(item.objectId) });

  return {
    serviceNumberId: CRM_SERVICE_NUMBER,
    contact: (id) => contacts.get(id) ?? null,
    contactInfo,
    contactPage({ refreshTime, pageIndex, pageSize = 100 }) {
      const after = Number(refreshTime) || 0;
      const changed = [...contacts.values()].filter((c) => c.updateTime > after).sort((a, b) => a.updateTime - b.updateTime);
      return indexPage(changed.map((c) => contactInfo(c.id)), pageIndex, pageSize);
    },
    recentPage: ({ pageIndex, pageSize = 100 }) =>
      indexPage(seeded.recent.map((entry) => ({ ...contactInfo(entry.clientId), createTime: entry.joinedAt })), pageIndex, pageSize),
    activePage: ({ pageIndex, pageSize = 100 }) =>
      indexPage(seeded.active.map((entry) => ({ ...contactInfo(entry.clientId), lastInteractionTime: entry.lastInteractionTime })), pageIndex, pageSize),
    totalCount: () => contacts.size,
    updateContact({ id, alias, description }) {
      const contact = contacts.get(id);
      if (!contact) return null;
      if (alias !== undefined && alias !== null) contact.alias = alias;
      if (description !== undefined && description !== null) contact.description = description;
      contact.updateTime = stamp();
      return contact;
    },
    labelPage: ({ refreshTime, pageSize = 200, pageIndex }) => changedPage([...labels.values()], refreshTime, pageSize, pageIndex),
    bindingPage: ({ refreshTime, pageSize = 200, pageIndex }) => {
      const page = changedPage([...bindings.values()], refreshTime, pageSize, pageIndex);
      return { ...page, items: page.items.map(withContact) };
    },
    vipPage: ({ refreshTime, pageSize = 200, pageIndex }) => {
      const page = changedPage([...vip.values()], refreshTime, pageSize, pageIndex);
      return { ...page, items: page.items.map(withContact), pageIndex: Number(pageIndex) || 0 };
    },
    liveLabelCount: () => liveLabels().length,
    liveBindingCount: (labelId) => liveBindings(labelId).length,
    label: (id) => labels.get(id) ?? null,
    createLabel({ name, description, color }) {
      return saveLabel({ id: `label-${nextId++}`, name, description: description ?? null, color: color ?? null });
    },
    updateLabel: (labelId, fields) => saveLabel({ id: labelId, ...fields }),
    deleteLabel(labelId) {
      for (const binding of liveBindings(labelId)) saveBinding(labelId, binding.objectId, 'Delete');
      return saveLabel({ id: labelId, status: 'Delete' });
    },
    bind: (labelId, objectId) => saveBinding(labelId, objectId),
    unbind: (labelId, objectId) => saveBinding(labelId, objectId, 'Delete'),
    bindVip: (objectId) => saveVip(objectId, 'Enable'),
    unbindVip: (objectId) => saveVip(objectId, 'Delete'),
    labelsOf: (objectId) =>
      [...bindings.values()]
        .filter((binding) => binding.objectId === objectId && binding.status !== 'Delete')
        .map((binding) => labels.get(binding.labelId))
        .filter((label) => label && label.status !== 'Delete')
        .map((label) => ({ id: label.id, name: label.name })),
    lineGroupPage({ lineGroupId, refreshTime }) {
      return changedPage(lineGroup.filter((relation) => relation.lineGroupId === lineGroupId), refreshTime, 50);
    },
    stamp,
  };
}
