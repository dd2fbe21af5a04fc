// The customer directory facade: the category lists, search, favourite and VIP writes, the
// customer detail and remark. Screens read the local database; writes go to the server first
// and are then mirrored locally, each followed by the change notification.
import type { DbClient, DbRow, DbStatement } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { clientChangeCount, notifyClientChanges } from './clientChanges';
import { LIVE_CLIENT, clientSearchStatement, foundClientsOfRows } from './clientSearch';
import { clientsWithFavorites, customerOfRow, favoriteOfRow } from './crmLocalRows';
import { getCurrentUserId, getServiceNumberId } from './crmScope';
import type {
  CategoryList,
  CrmClient,
  CrmCustomer,
  CrmCustomerDetail,
  CrmFavorite,
  CrmVipBinding,
  VipAudience,
} from './crmTypes';
import { idOf, nameOrUnnamed, numberOf, textOf } from './crmValues';
import {
  FAVORITE_ADD_FAILED,
  FAVORITE_REMOVE_FAILED,
  VIP_BIND_FAILED,
  type RemoteCrmClient,
} from './remoteCrm';

const log = createLogger('CrmRepository');

export const ACTIVE_WINDOW_MS = 604800000;

export interface CrmRepositoryDeps {
  /** The database object: statements go out in the caller's task (`currentDb`). */
  db(): DbClient;
  remote: RemoteCrmClient;
  dataMode: 'sqlite' | 'real';
  /** The full customer refresh of the current service number. */
  refreshCrm(): Promise<void>;
  now?: () => number;
  serviceNumberId?: () => string | null;
  userId?: () => Promise<string | null>;
}

export function createCrmClientRepository(deps: CrmRepositoryDeps) {
  const now = deps.now ?? Date.now;
  const sn = deps.serviceNumberId ?? getServiceNumberId;
  const user = deps.userId ?? getCurrentUserId;

  // lists loaded together (the customer view's categories) share one read of the favourites;
  // a change notification since it began makes the next list read afresh
  const favoriteReads = new Map<string, Promise<CrmFavorite[]>>();

  async function favoritesOf(db: DbClient, serviceNumberId: string): Promise<CrmFavorite[]> {
    const userId = await user();
    if (!userId) return [];
    const key = JSON.stringify([userId, serviceNumberId, clientChangeCount()]);
    const running = favoriteReads.get(key);
    if (running) return running;
    const read = db
      .query(
        'SELECT * FROM client_favorites WHERE user_id = ? AND service_number_id = ? AND COALESCE(deleted, 0) = 0',
        [userId, serviceNumberId],
      )
      .then((rows) => rows.map(favoriteOfRow).filter((item): item is CrmFavorite => item !== null))
      .finally(() => favoriteReads.delete(key));
    favoriteReads.set(key, read);
    return read;
  }

  /** The clients a statement reads, with the user's favourites of the service number. */
  async function clientsRead(serviceNumberId: string, statement: DbStatement) {
    const db = deps.db();
    const [rows, favorites] = await Promise.all([
      db.query(statement.sql, statement.params),
      favoritesOf(db, serviceNumberId),
    ]);
    return clientsWithFavorites(rows, favorites);
  }

  /** The clients of `sql`, whose first parameter is the current service number. */
  async function clientsOf(sql: string, params: unknown[]): Promise<CrmClient[]> {
    const serviceNumberId = sn();
    if (!serviceNumberId) return [];
    return clientsRead(serviceNumberId, { sql, params: [serviceNumberId, ...params] });
  }

  const category = async (sql: string, params: unknown[] = []): Promise<CategoryList> => {
    const items = await clientsOf(sql, params);
    return { items, totalCount: items.length };
  };

  async function writeAndNotify(statements: DbStatement[]): Promise<void> {
    const db = deps.db();
    await db.executeBatch(statements);
    notifyClientChanges();
  }

  async function localCustomer(db: DbClient, id: string): Promise<DbRow | null> {
    return db.queryOne('SELECT * FROM customers WHERE id = ? AND is_deleted = 0', [id]);
  }

  const repository = {
    getServiceNumberId: async () => sn(),
    getCurrentUserId: () => user(),

    listClients: () =>
      clientsOf(
        'SELECT * FROM clients WHERE is_deleted = 0 AND service_number_id = ? ORDER BY last_interaction DESC',
        [],
      ),

    /** One client of the current service number, with the user's favourites; null when unknown. */
    async getClientById(id: string): Promise<CrmClient | null> {
      const [client] = await clientsOf(
        'SELECT * FROM clients WHERE is_deleted = 0 AND service_number_id = ? AND id = ? LIMIT 1',
        [id],
      );
      return client ?? null;
    },

    async listFavoriteClients(): Promise<CategoryList> {
      const userId = await user();
      if (!userId) return { items: [], totalCount: 0 };
      return category(
        'SELECT clients.* FROM clients JOIN client_favorites f ON f.client_id = clients.id ' +
          `WHERE ${LIVE_CLIENT} AND f.user_id = ? AND f.service_number_id = clients.service_number_id ` +
          'AND COALESCE(f.deleted, 0) = 0 ORDER BY f.created_at DESC',
        [userId],
      );
    },
    listVipClients: () =>
      category(
        'SELECT * FROM clients WHERE is_deleted = 0 AND service_number_id = ? AND is_vip = 1 ' +
          'ORDER BY COALESCE(last_incoming_at, last_interaction) DESC',
      ),
    listRecentClients: () =>
      category(
        'SELECT * FROM clients WHERE is_deleted = 0 AND service_number_id = ? AND is_following_only = 1 ORDER BY joined_at DESC',
      ),
    listActiveClients: () =>
      category(
        'SELECT * FROM clients WHERE is_deleted = 0 AND service_number_id = ? AND last_incoming_at IS NOT NULL ' +
          'AND last_incoming_at >= ? ORDER BY last_incoming_at DESC',
        [now() - ACTIVE_WINDOW_MS],
      ),

    async getVipAudienceSnapshot(): Promise<VipAudience> {
      const serviceNumberId = sn();
      if (!serviceNumberId) return { customerIds: [], totalCount: 0, labelId: null };
      const db = deps.db();
      const rows = await db.query(
        "SELECT client_id, label_id FROM vip_contacts WHERE service_number_id = ? AND COALESCE(status, 'Enable') = 'Enable' AND COALESCE(deleted, 0) = 0",
        [serviceNumberId],
      );
      const customerIds = [...new Set(rows.map((row) => idOf(row.client_id)).filter(Boolean))];
      const labelId = rows.map((row) => idOf(row.label_id)).find(Boolean) ?? null;
      return { customerIds: customerIds as string[], totalCount: customerIds.length, labelId };
    },

    /** The server's count in "real" mode; else, or when it fails, the local count. */
    async getClientTotalCount(): Promise<number> {
      const serviceNumberId = sn();
      if (!serviceNumberId) return 0;
      if (deps.dataMode === 'real') {
        try {
          return await deps.remote.listClientTotalCount(serviceNumberId);
        } catch (error) {
          log.warn('total count from the server failed, counting local clients', error);
        }
      }
      const db = deps.db();
      const row = await db.queryOne(
        'SELECT COUNT(*) AS totalCount FROM clients WHERE is_deleted = 0 AND service_number_id = ?',
        [serviceNumberId],
      );
      return Math.max(0, numberOf(row?.totalCount) ?? 0);
    },

    async searchClients(text: string): Promise<CrmClient[]> {
      const keyword = typeof text === 'string' ? text.trim() : '';
      if (!keyword) return [];
      const serviceNumberId = sn();
      if (!serviceNumberId) return [];
      const { sql, params } = clientSearchStatement(keyword, serviceNumberId, await user());
      const db = deps.db();
      return foundClientsOfRows(await db.query(sql, params));
    },

    refreshClients: () => deps.refreshCrm(),

    async addFavoriteClient(clientId: string): Promise<CrmFavorite> {
      const serviceNumberId = sn();
      const userId = await user();
      if (!serviceNumberId || !userId) throw new Error(FAVORITE_ADD_FAILED);
      const favorite = await deps.remote.addFavoriteContact(clientId, serviceNumberId);
      if (!favorite) throw new Error(FAVORITE_ADD_FAILED);
      const created = favorite.createdAt ?? now();
      await writeAndNotify([
        {
          sql:
            'INSERT OR REPLACE INTO client_favorites (favorite_id, entity_id, tenant_id, user_id, account_id, ' +
            'service_number_id, client_id, type, channel, create_time, update_time, deleted, created_at) ' +
            'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)',
          params: [
            favorite.favoriteId,
            favorite.entityId ?? clientId,
            favorite.tenantId,
            userId,
            favorite.accountId ?? userId,
            serviceNumberId,
            clientId,
            favorite.type || 'Contact',
            favorite.channel,
            favorite.createdAt,
            favorite.updatedAt ?? favorite.createdAt,
            created,
          ],
        },
      ]);
      return { ...favorite, userId, serviceNumberId, clientId };
    },

    async removeFavoriteClient(
      clientId: string,
      options: { favoriteId?: string | null; roomId?: string | null } = {},
    ): Promise<boolean> {
      const serviceNumberId = sn();
      const userId = await user();
      if (!serviceNumberId || !userId) throw new Error(FAVORITE_REMOVE_FAILED);
      const db = deps.db();
      let favoriteId = idOf(options.favoriteId);
      if (!favoriteId) {
        const row = await db.queryOne(
          'SELECT favorite_id FROM client_favorites WHERE user_id = ? AND service_number_id = ? AND client_id = ? ' +
            'AND COALESCE(deleted, 0) = 0 AND favorite_id IS NOT NULL ORDER BY created_at DESC LIMIT 1',
          [userId, serviceNumberId, clientId],
        );
        favoriteId = idOf(row?.favorite_id);
      }
      const removed = await deps.remote.removeFavoriteContact(clientId, serviceNumberId, {
        favoriteId,
        roomId: options.roomId,
      });
      if (!removed) throw new Error(FAVORITE_REMOVE_FAILED);
      await writeAndNotify([
        {
          sql: 'DELETE FROM client_favorites WHERE user_id = ? AND service_number_id = ? AND client_id = ?',
          params: [userId, serviceNumberId, clientId],
        },
      ]);
      return true;
    },

    async bindVipClient(clientId: string): Promise<CrmVipBinding> {
      const serviceNumberId = sn();
      if (!serviceNumberId) throw new Error(VIP_BIND_FAILED);
      const binding = await deps.remote.bindVipContact(clientId, serviceNumberId);
      if (!binding) throw new Error(VIP_BIND_FAILED);
      const created = binding.createdAt ?? now();
      await writeAndNotify([
        {
          sql:
            'INSERT OR REPLACE INTO vip_contacts (vip_id, client_id, service_number_id, label_id, status, created_at, updated_at) ' +
            'VALUES (?, ?, ?, ?, ?, ?, ?)',
          params: [
            binding.vipId,
            clientId,
            serviceNumberId,
            binding.labelId,
            binding.status || 'Enable',
            created,
            binding.updatedAt ?? created,
          ],
        },
        {
          sql: 'UPDATE clients SET is_vip = 1, manually_marked = 1 WHERE id = ? AND service_number_id = ?',
          params: [clientId, serviceNumberId],
        },
      ]);
      return binding;
    },

    async unbindVipClient(clientId: string): Promise<boolean> {
      const serviceNumberId = sn();
      if (!serviceNumberId) return false;
      await deps.remote.unbindVipContact(clientId, serviceNumberId);
      await writeAndNotify([
        {
          sql: 'DELETE FROM vip_contacts WHERE client_id = ? AND service_number_id = ?',
          params: [clientId, serviceNumberId],
        },
        {
          sql: 'UPDATE clients SET is_vip = 0, manually_marked = 0 WHERE id = ? AND service_number_id = ?',
          params: [clientId, serviceNumberId],
        },
      ]);
      return true;
    },

    async listCustomers(): Promise<CrmCustomer[]> {
      const db = deps.db();
      const rows = await db.query(
        'SELECT * FROM customers WHERE is_deleted = 0 ORDER BY last_contact DESC',
      );
      return rows
        .map((row) => customerOfRow(row))
        .filter((item): item is CrmCustomer => item !== null);
    },

    async getCustomerById(id: string): Promise<CrmCustomer | null> {
      const db = deps.db();
      const row = await localCustomer(db, id);
      if (!row) return null;
      const contact = await db.queryOne(
        'SELECT contact_type, room_id, service_number_id FROM contacts WHERE id = ? LIMIT 1',
        [id],
      );
      return customerOfRow(row, contact);
    },

    /** The server's detail (names copied locally); without it the local customer and contact. */
    async getCustomerDetailById(
      id: string,
      options: { serviceNumberId?: string | null } = {},
    ): Promise<CrmCustomerDetail | null> {
      const serviceNumberId = idOf(options.serviceNumberId) ?? sn();
      let detail: CrmCustomerDetail | null = null;
      try {
        detail = await deps.remote.getTenantContactDetail(id, serviceNumberId, {
          forceRefresh: true,
        });
      } catch (error) {
        log.warn('customer detail from the server failed, using local rows', error);
      }
      const db = deps.db();
      if (detail) {
        const name = detail.name?.trim();
        if (name) {
          const t = now();
          await writeAndNotify([
            {
              sql: 'UPDATE customers SET name = ?, updated_at = ? WHERE id = ? AND is_deleted = 0',
              params: [name, t, id],
            },
            {
              sql: 'UPDATE clients SET name = ?, updated_at = ? WHERE id = ?',
              params: [name, t, id],
            },
            {
              sql: 'UPDATE chat_rooms SET name = ?, updated_at = ? WHERE customer_id = ? OR owner_id = ?',
              params: [name, t, id, id],
            },
          ]);
        }
        return detail;
      }
      const row = await localCustomer(db, id);
      const contact = await db.queryOne(
        'SELECT contact_type, room_id, service_number_id FROM contacts WHERE id = ? LIMIT 1',
        [id],
      );
      if (!row && !contact) return null;
      return {
        id,
        accountId: null,
        name: row ? nameOrUnnamed(row.name) : null,
        alias: textOf(row?.remark_name),
        avatarId: textOf(row?.avatar),
        description: textOf(row?.notes),
        favoriteItem: null,
        channel: null,
        contactType: textOf(contact?.contact_type),
        openId: null,
        roomId: idOf(contact?.room_id),
        serviceNumberId: idOf(contact?.service_number_id) ?? serviceNumberId,
        serviceRoomId: null,
        scopes: [],
        labels: [],
        phone: textOf(row?.phone),
        email: textOf(row?.email),
        company: textOf(row?.company),
      };
    },

    /** Remark and notes: the server first, then customers, clients, rooms and the contact. */
    async updateTenantContact(input: {
      id: string;
      alias?: string;
      description?: string;
    }): Promise<boolean> {
      const id = idOf(input?.id);
      if (!id) return false;
      const request: { id: string; alias?: string; description?: string } = { id };
      if (typeof input.alias === 'string') request.alias = input.alias;
      if (typeof input.description === 'string') request.description = input.description;
      if (!(await deps.remote.updateTenantContact(request))) return false;
      const db = deps.db();
      const stored = await localCustomer(db, id);
      const alias = request.alias ?? textOf(stored?.remark_name);
      const notes = request.description ?? textOf(stored?.notes);
      const t = now();
      const statements: DbStatement[] = [
        {
          sql: 'UPDATE customers SET notes = ?, remark_name = ?, updated_at = ? WHERE id = ?',
          params: [notes, alias, t, id],
        },
        {
          sql: 'UPDATE clients SET alias = ?, last_message = ?, updated_at = ? WHERE id = ?',
          params: [alias, notes, t, id],
        },
      ];
      if (request.alias !== undefined) {
        // a cleared remark gives the rooms the customer's own name back
        const roomName = request.alias.trim() || textOf(stored?.name) || request.alias;
        statements.push(
          {
            sql: 'UPDATE chat_rooms SET name = ?, updated_at = ? WHERE customer_id = ? OR owner_id = ?',
            params: [roomName, t, id, id],
          },
          {
            sql: 'UPDATE contacts SET alias = ?, updated_at = ? WHERE id = ?',
            params: [request.alias, t, id],
          },
        );
      }
      await writeAndNotify(statements);
      return true;
    },
  };
  return repository;
}

export type CrmClientRepository = ReturnType<typeof createCrmClientRepository>;
