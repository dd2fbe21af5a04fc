// The full customer snapshot: one batch that rebuilds the contacts, clients, customers, labels
// and bindings from the six full lists. The stored rows are emptied first only when every list
// was read to its end; a list cut short is written over what is stored.
import type { DbStatement } from '@/db/dbTypes';
import type { FullList } from './remoteCrm';
import type {
  CrmLabel,
  CrmLabelBinding,
  CrmVipBinding,
  ListedContact,
  ServerContact,
} from './crmTypes';
import { bindingRow, clientRow, contactRow, customerRow, labelRow } from './crmRows';

export interface SnapshotLists {
  contacts: FullList<ServerContact>;
  labels: FullList<CrmLabel>;
  bindings: FullList<CrmLabelBinding>;
  vip: FullList<CrmVipBinding>;
  recent: FullList<ListedContact>;
  active: FullList<ListedContact>;
}

export interface SnapshotScope {
  tenantId: string;
  serviceNumberId: string;
  /** The account-wide form empties whole tables and writes no rows for list-only clients. */
  wholeTables?: boolean;
}

export function isCompleteSnapshot(lists: SnapshotLists): boolean {
  return Object.values(lists).every((list: FullList<unknown>) => list.complete);
}

function resetStatements(scope: SnapshotScope): DbStatement[] {
  if (scope.wholeTables) {
    return ['contacts', 'clients', 'labels', 'contact_labels', 'customers'].map((table) => ({
      sql: `DELETE FROM ${table}`,
    }));
  }
  const sn = [scope.serviceNumberId];
  return [
    { sql: 'DELETE FROM contacts WHERE service_number_id = ?', params: sn },
    { sql: 'DELETE FROM clients WHERE service_number_id = ?', params: sn },
    { sql: 'DELETE FROM customers WHERE entry_source_id = ?', params: sn },
    { sql: 'DELETE FROM labels WHERE service_number_id = ?', params: sn },
    { sql: 'DELETE FROM contact_labels WHERE service_number_id = ?', params: sn },
  ];
}

const key = (serviceNumberId: string, clientId: string) => `${serviceNumberId}\u0000${clientId}`;

export function snapshotStatements(
  lists: SnapshotLists,
  scope: SnapshotScope,
  now: number,
): DbStatement[] {
  const sn = scope.serviceNumberId;
  const rowOptions = { serviceNumberId: sn, now };
  const labelScope = { tenantId: scope.tenantId, serviceNumberId: sn };
  const statements: DbStatement[] = isCompleteSnapshot(lists) ? resetStatements(scope) : [];
  const clients = new Map<string, ServerContact>();
  for (const contact of lists.contacts.items) {
    clients.set(key(contact.serviceNumberId ?? sn, contact.id), contact);
  }
  for (const contact of clients.values()) statements.push(clientRow(contact, rowOptions));

  if (!scope.wholeTables) {
    // clients known only from the VIP, 24-hour or 7-day lists
    const extra = new Map<string, ServerContact>();
    const listed: Array<{
      serviceNumberId: string;
      clientId: string;
      contact: ServerContact | null;
    }> = [
      ...lists.vip.items.map((vip) => ({
        serviceNumberId: vip.serviceNumberId,
        clientId: vip.clientId,
        contact: vip.contactInfo,
      })),
      ...lists.recent.items.map((entry) => ({ ...entry, contact: entry.contactInfo })),
      ...lists.active.items.map((entry) => ({ ...entry, contact: entry.contactInfo })),
    ];
    for (const entry of listed) {
      const id = key(entry.serviceNumberId, entry.clientId);
      if (clients.has(id) || extra.has(id) || !entry.contact) continue;
      extra.set(id, {
        ...entry.contact,
        id: entry.clientId,
        serviceNumberId: entry.serviceNumberId,
      });
    }
    // their flags come from the UPDATE statements below, like every other client's
    for (const contact of extra.values()) {
      statements.push(clientRow(contact, rowOptions), customerRow(contact, rowOptions));
      statements.push(contactRow(contact, rowOptions));
    }
  }

  for (const label of lists.labels.items) {
    if (label.status !== 'Delete') statements.push(labelRow(label, labelScope, now));
  }
  for (const binding of lists.bindings.items) {
    if (binding.status !== 'Delete') statements.push(bindingRow(binding, labelScope, now));
  }

  for (const vip of lists.vip.items) {
    statements.push({
      sql: 'UPDATE clients SET is_vip = 1 WHERE id = ? AND service_number_id = ?',
      params: [vip.clientId, vip.serviceNumberId],
    });
  }
  for (const entry of lists.recent.items) {
    const joined = entry.at ?? now;
    statements.push({
      sql: 'UPDATE clients SET is_following_only = 1, joined_at = ?, updated_at = ? WHERE id = ? AND service_number_id = ?',
      params: [joined, entry.updatedAt ?? joined, entry.clientId, entry.serviceNumberId],
    });
  }
  for (const entry of lists.active.items) {
    statements.push({
      sql: 'UPDATE clients SET last_incoming_at = ?, last_interaction = ? WHERE id = ? AND service_number_id = ?',
      params: [entry.at, entry.at, entry.clientId, entry.serviceNumberId],
    });
  }

  for (const contact of clients.values()) statements.push(customerRow(contact, rowOptions));
  for (const contact of clients.values()) statements.push(contactRow(contact, rowOptions));

  // contacts that only the label bindings carry
  const customerIds = new Set([...clients.values()].map((contact) => contact.id));
  const seen = new Set<string>();
  for (const binding of lists.bindings.items) {
    const info = binding.contactInfo;
    const bindingSn = binding.serviceNumberId ?? sn;
    if (!info || seen.has(key(bindingSn, binding.objectId))) continue;
    seen.add(key(bindingSn, binding.objectId));
    const contact: ServerContact = { ...info, id: binding.objectId, serviceNumberId: bindingSn };
    const options = {
      serviceNumberId: bindingSn,
      now,
      itemCreateTime: binding.createTime,
      itemUpdateTime: binding.updateTime,
    };
    if (!customerIds.has(contact.id)) {
      const row = customerRow(contact, options);
      const params = [...(row.params ?? [])];
      params[12] = 0;
      statements.push({ sql: row.sql, params });
    }
    statements.push(contactRow(contact, options));
  }
  return statements;
}
