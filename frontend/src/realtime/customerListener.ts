// Favourite and VIP notices: the favourite row is added or removed, the VIP binding written or
// removed (for the VIP label only), and the customer views are told.
import type { DbClient, DbStatement } from '@/db/dbTypes';
import { notifyClientChangesSoon } from '@/crm/clientChanges';
import { createCoalescedWriter } from './coalescedWriter';
import { NOTICE_NAME, type SocketEnvelope } from './socketEnvelope';

export interface CustomerScope {
  userId: string | null;
  serviceNumberId: string | null;
}

export interface CustomerListenerDeps {
  db(): Promise<DbClient>;
  /** The signed-in account and the current service number. */
  scope(): CustomerScope;
  now?: () => number;
}

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
const time = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

function favoriteStatements(
  envelope: SocketEnvelope,
  scope: CustomerScope,
  now: number,
): DbStatement[] {
  const content = record(envelope.content);
  const clientId = text(content.objectId) || text(content.clientId);
  const userId = text(content.ownerId) || text(content.accountId) || scope.userId;
  const serviceNumberId = text(content.serviceNumberId) || scope.serviceNumberId;
  if (!clientId || !userId || !serviceNumberId) return [];
  if (envelope.event === 'Add') {
    // a favourite the synchronisation already stored keeps its favourite id and details
    return [
      {
        sql:
          'INSERT INTO client_favorites (user_id, service_number_id, client_id, created_at) VALUES (?, ?, ?, ?) ' +
          'ON CONFLICT(user_id, client_id) DO UPDATE SET service_number_id = excluded.service_number_id, ' +
          'created_at = excluded.created_at, deleted = 0',
        params: [userId, serviceNumberId, clientId, time(content.createTime) ?? now],
      },
    ];
  }
  if (envelope.event === 'Remove') {
    return [
      {
        sql: 'DELETE FROM client_favorites WHERE user_id = ? AND service_number_id = ? AND client_id = ?',
        params: [userId, serviceNumberId, clientId],
      },
    ];
  }
  return [];
}

const VIP_EVENTS = new Set(['VIPBind', 'VIPUnBind']);

/** The service number's VIP label ids known locally. */
async function knownVipLabelIds(db: DbClient, serviceNumberId: string): Promise<Set<string>> {
  const rows = await db.query<{ label_id: unknown }>(
    'SELECT DISTINCT label_id FROM vip_contacts WHERE service_number_id = ? AND label_id IS NOT NULL',
    [serviceNumberId],
  );
  return new Set(rows.map((row) => text(row.label_id)).filter(Boolean));
}

/**
 * A label object notice changes the VIP flag only for the VIP label: its label id is the known
 * VIP label id, or, while none is known, the notice is a VIP event.
 */
async function vipStatements(
  envelope: SocketEnvelope,
  scope: CustomerScope,
  db: DbClient,
  now: number,
): Promise<DbStatement[]> {
  const outer = record(envelope.content);
  const content = Object.keys(record(outer.labelObject)).length ? record(outer.labelObject) : outer;
  const clientId = text(content.objectId) || text(content.clientId);
  const serviceNumberId = text(content.serviceNumberId) || scope.serviceNumberId;
  if (!clientId || !serviceNumberId) return [];
  const labelId = text(content.labelId);
  const known = await knownVipLabelIds(db, serviceNumberId);
  const isVipLabel =
    known.size > 0 && labelId ? known.has(labelId) : VIP_EVENTS.has(envelope.event ?? '');
  if (!isVipLabel) return [];
  if (envelope.event === 'VIPUnBind' || text(content.status) === 'Delete') {
    return [
      {
        sql: 'DELETE FROM vip_contacts WHERE client_id = ? AND service_number_id = ?',
        params: [clientId, serviceNumberId],
      },
      {
        sql: 'UPDATE clients SET is_vip = 0, manually_marked = 0 WHERE id = ? AND service_number_id = ?',
        params: [clientId, serviceNumberId],
      },
    ];
  }
  const vipId = text(content.id);
  if (!vipId) return [];
  return [
    {
      sql:
        'INSERT OR REPLACE INTO vip_contacts (vip_id, client_id, service_number_id, label_id, status, created_at, updated_at) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?)',
      params: [
        vipId,
        clientId,
        serviceNumberId,
        labelId || null,
        text(content.status) || 'Enable',
        time(content.createTime) ?? now,
        time(content.updateTime) ?? now,
      ],
    },
    {
      sql: 'UPDATE clients SET is_vip = 1, manually_marked = 1 WHERE id = ? AND service_number_id = ?',
      params: [clientId, serviceNumberId],
    },
  ];
}

export function createCustomerListener(deps: CustomerListenerDeps) {
  const now = deps.now ?? Date.now;
  const write = createCoalescedWriter(deps.db);
  return async (envelope: SocketEnvelope): Promise<void> => {
    if (envelope.name !== NOTICE_NAME) return;
    let statements: DbStatement[] = [];
    if (envelope.code === 'Favorite') {
      statements = favoriteStatements(envelope, deps.scope(), now());
    } else if (envelope.code === 'LabelObject') {
      statements = await vipStatements(envelope, deps.scope(), await deps.db(), now());
    }
    if (statements.length === 0) return;
    await write(statements);
    notifyClientChangesSoon();
  };
}
