// The row statements of customer data: a listed contact as client, customer and contact rows,
// and the label, binding and VIP rows of the synchronised items.
import type { DbStatement } from '@/db/dbTypes';
import type { CrmLabel, CrmLabelBinding, CrmVipBinding, ServerContact } from './crmTypes';
import { avatarOf, firstText, nameOrUnnamed, normalizeChannel, statusBadgeOf } from './crmValues';

export interface ContactRowOptions {
  serviceNumberId: string;
  now: number;
  /** Times of the item that carried the contact, used when the contact has none. */
  itemCreateTime?: number | null;
  itemUpdateTime?: number | null;
}

const CLIENT_COLUMNS = [
  'id',
  'name',
  'alias',
  'avatar',
  'service_number_id',
  'is_vip',
  'vip_level',
  'manually_marked',
  'joined_at',
  'last_interaction',
  'chat_room_id',
  'last_incoming_at',
  'is_following_only',
  'total_messages',
  'active_days',
  'conversation_count',
  'referral_count',
  'total_purchase',
  'order_count',
  'avg_order_value',
  'status_badge',
  'unread_count',
  'last_message',
  'last_message_id',
  'updated_at',
  'synced_at',
] as const;

const placeholders = (count: number) => Array.from({ length: count }, () => '?').join(', ');

interface ClientValues {
  joinedAt: number;
  lastInteraction: number;
  isVip: number;
}

function clientValues(contact: ServerContact, options: ContactRowOptions): ClientValues {
  const joinedAt = contact.createTime ?? options.itemCreateTime ?? options.now;
  const lastInteraction = contact.updateTime ?? options.itemUpdateTime ?? joinedAt;
  return { joinedAt, lastInteraction, isVip: 0 };
}

function clientParams(contact: ServerContact, options: ContactRowOptions, vip: number) {
  const { joinedAt, lastInteraction } = clientValues(contact, options);
  const name = firstText(contact.name?.trim(), contact.alias?.trim()) ?? nameOrUnnamed(null);
  return [
    contact.id,
    name,
    contact.alias,
    avatarOf(contact.avatarId),
    contact.serviceNumberId ?? options.serviceNumberId,
    vip,
    null,
    vip,
    joinedAt,
    lastInteraction,
    contact.roomId,
    null,
    0,
    0,
    0,
    0,
    0,
    null,
    null,
    null,
    statusBadgeOf(contact.channel),
    0,
    contact.description,
    null,
    options.now,
    options.now,
  ];
}

/** The whole client row of a listed contact (the snapshot's rows). */
export function clientRow(contact: ServerContact, options: ContactRowOptions): DbStatement {
  return {
    sql: `INSERT OR REPLACE INTO clients (${CLIENT_COLUMNS.join(', ')}) VALUES (${placeholders(CLIENT_COLUMNS.length)})`,
    params: clientParams(contact, options, 0),
  };
}

/**
 * The client of a favourite or VIP item: new clients get the whole row; a stored client keeps its
 * category flags and counters and takes the contact's name, avatar, room and preview.
 */
export function itemClientRow(
  contact: ServerContact,
  options: ContactRowOptions,
  vip: boolean,
): DbStatement {
  const vipUpdate = vip ? ', is_vip = 1, manually_marked = 1' : '';
  return {
    sql:
      `INSERT INTO clients (${CLIENT_COLUMNS.join(', ')}) VALUES (${placeholders(CLIENT_COLUMNS.length)}) ` +
      'ON CONFLICT(id) DO UPDATE SET name = excluded.name, alias = COALESCE(excluded.alias, clients.alias), ' +
      'avatar = COALESCE(excluded.avatar, clients.avatar), chat_room_id = COALESCE(excluded.chat_room_id, clients.chat_room_id), ' +
      'status_badge = COALESCE(excluded.status_badge, clients.status_badge), ' +
      'last_message = COALESCE(excluded.last_message, clients.last_message), ' +
      `updated_at = excluded.updated_at, synced_at = excluded.synced_at, is_deleted = 0${vipUpdate}`,
    params: clientParams(contact, options, vip ? 1 : 0),
  };
}

const CUSTOMER_COLUMNS =
  'id, name, avatar, status, phone, email, company, channels, tags, source, first_contact, ' +
  'last_contact, total_conversations, satisfaction, notes, remark_name, entry_source_id, updated_at, synced_at';

function customerParams(
  contact: ServerContact,
  options: ContactRowOptions,
  entrySourceId: string | null,
) {
  const { joinedAt, lastInteraction } = clientValues(contact, options);
  const channel = normalizeChannel(contact.channel);
  return [
    contact.id,
    nameOrUnnamed(contact.name),
    avatarOf(contact.avatarId),
    contact.status,
    null,
    null,
    null,
    JSON.stringify([channel]),
    '[]',
    channel,
    joinedAt,
    lastInteraction,
    contact.roomId ? 1 : 0,
    null,
    contact.description,
    contact.alias,
    entrySourceId,
    options.now,
    options.now,
  ];
}

/** The whole customer row of a listed contact (19 columns). */
export function customerRow(contact: ServerContact, options: ContactRowOptions): DbStatement {
  return {
    sql: `INSERT OR REPLACE INTO customers (${CUSTOMER_COLUMNS}) VALUES (${placeholders(19)})`,
    params: customerParams(contact, options, contact.serviceNumberId ?? options.serviceNumberId),
  };
}

/** The customer of a favourite or VIP item; a stored customer keeps its company and tags. */
export function itemCustomerRow(
  contact: ServerContact,
  options: ContactRowOptions,
  vip: boolean,
): DbStatement {
  const entry = vip ? (contact.serviceNumberId ?? options.serviceNumberId) : null;
  return {
    sql:
      `INSERT INTO customers (${CUSTOMER_COLUMNS}) VALUES (${placeholders(19)}) ON CONFLICT(id) DO UPDATE SET ` +
      'name = excluded.name, avatar = COALESCE(excluded.avatar, customers.avatar), ' +
      'status = COALESCE(excluded.status, customers.status), notes = COALESCE(excluded.notes, customers.notes), ' +
      'remark_name = COALESCE(excluded.remark_name, customers.remark_name), ' +
      'entry_source_id = COALESCE(customers.entry_source_id, excluded.entry_source_id), ' +
      'updated_at = excluded.updated_at, synced_at = excluded.synced_at, is_deleted = 0',
    params: customerParams(contact, options, entry),
  };
}

const CONTACT_UPSERT_COLUMNS = [
  'create_time',
  'update_time',
  'name',
  'status',
  'tenant_id',
  'service_number_id',
  'channel',
  'alias',
  'description',
  'avatar_id',
  'room_id',
  'contact_type',
] as const;

/**
 * The contact row: new values replace stored ones only when given. A favourite marks the contact
 * favourite with its favourite id.
 */
export function contactRow(
  contact: ServerContact,
  options: ContactRowOptions & { favoriteId?: string | null; favorite?: boolean },
): DbStatement {
  const favorite = options.favorite === true;
  const columns = [
    'id',
    ...CONTACT_UPSERT_COLUMNS,
    'account_id',
    'is_favorite',
    'favorite_item',
    'updated_at',
    'synced_at',
  ];
  const updates = CONTACT_UPSERT_COLUMNS.map(
    (column) => `${column} = COALESCE(excluded.${column}, contacts.${column})`,
  );
  updates.push('account_id = COALESCE(excluded.account_id, contacts.account_id)');
  if (favorite) {
    updates.push(
      'is_favorite = 1',
      'favorite_item = COALESCE(excluded.favorite_item, contacts.favorite_item)',
    );
  }
  updates.push(
    'updated_at = excluded.updated_at',
    'synced_at = excluded.synced_at',
    'is_deleted = 0',
  );
  return {
    sql:
      `INSERT INTO contacts (${columns.join(', ')}) VALUES (${placeholders(columns.length)}) ` +
      `ON CONFLICT(id) DO UPDATE SET ${updates.join(', ')}`,
    params: [
      contact.id,
      contact.createTime ?? options.itemCreateTime ?? null,
      contact.updateTime ?? options.itemUpdateTime ?? null,
      contact.name,
      contact.status,
      contact.tenantId,
      contact.serviceNumberId ?? options.serviceNumberId,
      contact.channel,
      contact.alias,
      contact.description,
      avatarOf(contact.avatarId),
      contact.roomId,
      contact.contactType?.trim() || null,
      contact.accountId,
      favorite ? 1 : 0,
      favorite ? (options.favoriteId ?? null) : null,
      options.now,
      options.now,
    ],
  };
}

/** Client, customer and contact of a favourite or VIP item. */
export function itemContactRows(
  contact: ServerContact,
  options: ContactRowOptions & { favoriteId?: string | null },
  kind: 'favorite' | 'vip',
): DbStatement[] {
  const vip = kind === 'vip';
  return [
    itemClientRow(contact, options, vip),
    itemCustomerRow(contact, options, vip),
    contactRow(contact, { ...options, favorite: !vip }),
  ];
}

export interface LabelRowScope {
  tenantId: string;
  serviceNumberId: string;
}

export function labelRow(label: CrmLabel, scope: LabelRowScope, now: number): DbStatement {
  return {
    sql:
      'INSERT OR REPLACE INTO labels (id, name, tenant_id, service_number_id, description, color, status, ' +
      'source_type, label_type, create_time, update_time, refresh_time, updated_at, synced_at) ' +
      'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?)',
    params: [
      label.id,
      label.name,
      label.tenantId ?? scope.tenantId,
      label.serviceNumberId ?? scope.serviceNumberId,
      label.description,
      label.color,
      label.status,
      label.sourceType,
      label.labelType,
      label.createTime,
      label.updateTime,
      now,
      now,
    ],
  };
}

/** A label of the catalogue stream: "Delete" removes it with its bindings. */
export function labelItemStatements(
  label: CrmLabel,
  scope: LabelRowScope,
  now: number,
): DbStatement[] {
  if (label.status === 'Delete') {
    return [
      { sql: 'DELETE FROM labels WHERE id = ?', params: [label.id] },
      { sql: 'DELETE FROM contact_labels WHERE label_id = ?', params: [label.id] },
    ];
  }
  return [labelRow(label, scope, now)];
}

const bindingTenant = (binding: CrmLabelBinding, scope: LabelRowScope) =>
  binding.contactInfo?.tenantId ?? scope.tenantId;

export function bindingRow(
  binding: CrmLabelBinding,
  scope: LabelRowScope,
  now: number,
): DbStatement {
  return {
    sql:
      'INSERT OR REPLACE INTO contact_labels (label_id, contact_id, tenant_id, service_number_id, status, ' +
      'create_time, update_time, updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
    params: [
      binding.labelId,
      binding.objectId,
      bindingTenant(binding, scope),
      binding.serviceNumberId ?? scope.serviceNumberId,
      binding.status,
      binding.createTime,
      binding.updateTime,
      now,
      now,
    ],
  };
}

export function bindingItemStatements(
  binding: CrmLabelBinding,
  scope: LabelRowScope,
  now: number,
): DbStatement[] {
  if (binding.status === 'Delete') {
    return [
      {
        sql: 'DELETE FROM contact_labels WHERE label_id = ? AND contact_id = ? AND tenant_id IS ? AND service_number_id IS ?',
        params: [
          binding.labelId,
          binding.objectId,
          bindingTenant(binding, scope),
          binding.serviceNumberId ?? scope.serviceNumberId,
        ],
      },
    ];
  }
  return [bindingRow(binding, scope, now)];
}

const VIP_COLUMNS =
  'vip_id, object_id, entity_id, tenant_id, client_id, service_number_id, label_id, label_source_type, ' +
  'label_type, object_type, status, create_time, update_time, deleted, created_at, updated_at';

/** A VIP binding: "Enable" writes it with the customer's rows and the flags; others clear them. */
export function vipItemStatements(
  vip: CrmVipBinding,
  scope: LabelRowScope,
  now: number,
): DbStatement[] {
  const created = vip.createdAt ?? now;
  const updated = vip.updatedAt ?? created;
  if (vip.status === 'Enable') {
    const contactRows = vip.contactInfo
      ? itemContactRows(
          {
            ...vip.contactInfo,
            serviceNumberId: vip.contactInfo.serviceNumberId ?? vip.serviceNumberId,
          },
          {
            serviceNumberId: vip.serviceNumberId,
            now,
            itemCreateTime: vip.createdAt,
            itemUpdateTime: vip.updatedAt,
          },
          'vip',
        )
      : [];
    return [
      {
        sql: `INSERT OR REPLACE INTO vip_contacts (${VIP_COLUMNS}) VALUES (${placeholders(16)})`,
        params: [
          vip.vipId,
          vip.objectId,
          vip.entityId ?? vip.objectId,
          vip.tenantId ?? scope.tenantId,
          vip.clientId,
          vip.serviceNumberId,
          vip.labelId,
          null,
          null,
          vip.objectType,
          vip.status,
          created,
          updated,
          0,
          created,
          updated,
        ],
      },
      ...contactRows,
      {
        sql: 'UPDATE clients SET is_vip = 1, manually_marked = 1 WHERE id = ? AND service_number_id = ?',
        params: [vip.clientId, vip.serviceNumberId],
      },
    ];
  }
  return [
    {
      sql:
        'UPDATE vip_contacts SET deleted = 1, status = ?, label_id = COALESCE(?, label_id), ' +
        'tenant_id = COALESCE(?, tenant_id), update_time = ?, updated_at = ? ' +
        'WHERE service_number_id = ? AND (vip_id = ? OR object_id = ? OR entity_id = ? OR client_id = ?)',
      params: [
        vip.status,
        vip.labelId,
        vip.tenantId,
        updated,
        updated,
        vip.serviceNumberId,
        vip.vipId,
        vip.objectId,
        vip.entityId ?? vip.objectId,
        vip.clientId,
      ],
    },
    {
      sql: 'UPDATE clients SET is_vip = 0, manually_marked = 0 WHERE id = ? AND service_number_id = ?',
      params: [vip.clientId, vip.serviceNumberId],
    },
  ];
}
