// Favourite and VIP notices: the favourite row is added or removed, the VIP binding written or
// removed (for the VIP label only), and the customer views are told.
import { getDbClient } from '@/db/dbLayer';
import type { DbClient, DbStatement } from '@/db/dbTypes';
import { createCoalescedWriter } from '@/realtime/coalescedWriter';
import { pagePushes } from '@/realtime/pagePushes';
import {
  VIP_EVENTS,
  type FavoriteContent,
  type LabelObjectContent,
  type Push,
} from '@/realtime/pushCatalogue';
import type { PushSubscriptions, Unsubscribe } from '@/realtime/pushDispatcher';
import { tenantSessionActions } from '@/tenant/tenantSessionActions';
import { notifyClientChangesSoon } from './clientChanges';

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
  change: 'add' | 'remove',
  content: FavoriteContent,
  scope: CustomerScope,
  now: number,
): DbStatement[] {
  const clientId = text(content.objectId) || text(content.clientId);
  const userId = text(content.ownerId) || text(content.accountId) || scope.userId;
  const serviceNumberId = text(content.serviceNumberId) || scope.serviceNumberId;
  if (!clientId || !userId || !serviceNumberId) return [];
  if (change === 'add') {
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
  return [
    {
      sql: 'DELETE FROM client_favorites WHERE user_id = ? AND service_number_id = ? AND client_id = ?',
      params: [userId, serviceNumberId, clientId],
    },
  ];
}

const VIP_EVENT_NAMES: ReadonlySet<string> = new Set(Object.values(VIP_EVENTS));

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
  push: Push<'labelObject'>,
  scope: CustomerScope,
  db: DbClient,
  now: number,
): Promise<DbStatement[]> {
  const outer: LabelObjectContent = push.content;
  const content = Object.keys(record(outer.labelObject)).length ? record(outer.labelObject) : outer;
  const clientId = text(content.objectId) || text(content.clientId);
  const serviceNumberId = text(content.serviceNumberId) || scope.serviceNumberId;
  if (!clientId || !serviceNumberId) return [];
  const labelId = text(content.labelId);
  const known = await knownVipLabelIds(db, serviceNumberId);
  const isVipLabel =
    known.size > 0 && labelId ? known.has(labelId) : VIP_EVENT_NAMES.has(push.event);
  if (!isVipLabel) return [];
  if (push.event === VIP_EVENTS.unbind || text(content.status) === 'Delete') {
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

/** Subscribes the favourite and label object notices; answers the unsubscribing. */
export function subscribeCustomerPushes(
  pushes: PushSubscriptions,
  deps: CustomerListenerDeps,
): Unsubscribe {
  const now = deps.now ?? Date.now;
  const write = createCoalescedWriter(deps.db);
  const apply = async (statements: DbStatement[]): Promise<void> => {
    if (statements.length === 0) return;
    await write(statements);
    notifyClientChangesSoon();
  };
  const stops = [
    pushes.on('favoriteAdd', (push) =>
      apply(favoriteStatements('add', push.content, deps.scope(), now())),
    ),
    pushes.on('favoriteRemove', (push) =>
      apply(favoriteStatements('remove', push.content, deps.scope(), now())),
    ),
    pushes.on('labelObject', async (push) =>
      apply(await vipStatements(push, deps.scope(), await deps.db(), now())),
    ),
  ];
  return () => stops.forEach((stop) => stop());
}

let installed = false;

/** The page's customer notices, on the signed-in account and the boss service number. */
export function installCustomerPushes(): void {
  if (installed) return;
  installed = true;
  subscribeCustomerPushes(pagePushes, {
    db: () => getDbClient(),
    scope: () => ({
      userId: tenantSessionActions.ownAccountId(),
      serviceNumberId: tenantSessionActions.bossServiceNumber().id,
    }),
  });
}
