// The labels of a service number: lists, counts, the tag cloud and the writes with their limits
// (50 live labels per service number, 100 customers per label). A write the limits refuse sends
// no request; label operations answer null or false instead of throwing.
import type { DbClient, DbRow } from '@/db/dbTypes';
import { createLogger } from '@/lib/logger';
import { notifyClientChanges } from './clientChanges';
import { getCurrentTenantId, getServiceNumberId } from './crmScope';
import type {
  CrmLabel,
  LabelScope,
  TagCloudCustomer,
  TagCloudSnapshot,
  TagCloudTag,
} from './crmTypes';
import {
  avatarOf,
  flagOf,
  idOf,
  labelColor,
  nameOrUnnamed,
  numberOf,
  textList,
  textOf,
} from './crmValues';
import { labelRow } from './crmRows';
import type { RemoteCrmClient } from './remoteCrm';

const log = createLogger('[CRM][Labels]');

export const LABEL_LIMIT = 50;
export const LABEL_USAGE_LIMIT = 100;
const LIVE = "COALESCE(status, 'Enable') = 'Enable'";

export interface LabelRepositoryDeps {
  db(): Promise<DbClient>;
  remote: RemoteCrmClient;
  dataMode: 'sqlite' | 'real';
  /** The label catalogue and label binding streams. */
  syncLabels(): Promise<void>;
  now?: () => number;
}

interface ResolvedScope {
  tenantId: string;
  serviceNumberId: string;
}

function resolve(scope?: LabelScope | null): ResolvedScope | null {
  const tenantId = idOf(scope?.tenantId) ?? getCurrentTenantId();
  const serviceNumberId = idOf(scope?.serviceNumberId) ?? getServiceNumberId();
  return tenantId && serviceNumberId ? { tenantId, serviceNumberId } : null;
}

export function labelOfRow(row: DbRow, position: number): CrmLabel | null {
  const id = idOf(row.id);
  if (!id) return null;
  const name = textOf(row.name) ?? '';
  return {
    id,
    tenantId: idOf(row.tenant_id),
    serviceNumberId: idOf(row.service_number_id),
    name,
    description: textOf(row.description),
    color: labelColor({ name, color: textOf(row.color) }, position),
    status: textOf(row.status) ?? 'Enable',
    sourceType: textOf(row.source_type),
    labelType: textOf(row.label_type),
    createTime: numberOf(row.create_time),
    updateTime: numberOf(row.update_time),
  };
}

const labelsOfRows = (rows: DbRow[]) =>
  rows.map(labelOfRow).filter((label): label is CrmLabel => label !== null);

const CLOUD_CUSTOMER_COLUMNS =
  'COALESCE(c.name, ct.name) AS name, COALESCE(c.avatar, ct.avatar_id) AS avatar, c.channels AS channels, ' +
  'ct.channel AS contact_channel, COALESCE(ct.room_id, cl.chat_room_id) AS room_id, c.last_contact AS last_contact, ' +
  'COALESCE(c.remark_name, ct.alias) AS remark_name, cl.last_message AS last_message, ' +
  'cl.status_badge AS status_badge, cl.is_vip AS is_vip';

function cloudCustomer(row: DbRow, tags: string[]): TagCloudCustomer {
  const id = String(row.contact_id);
  const channels = row.channels ? textList(row.channels) : [];
  const channel = channels[0] ?? textOf(row.contact_channel);
  return {
    id,
    name: row.name === null || row.name === undefined ? id : nameOrUnnamed(row.name),
    avatar: avatarOf(row.avatar),
    channel: channel ?? null,
    roomId: idOf(row.room_id),
    remarkName: textOf(row.remark_name),
    lastMessage: textOf(row.last_message),
    roomStatus: textOf(row.status_badge),
    isVIP: flagOf(row.is_vip),
    tags,
    lastContactAt: numberOf(row.last_contact),
  };
}

export function createLabelRepository(deps: LabelRepositoryDeps) {
  const now = deps.now ?? Date.now;

  async function liveLabels(db: DbClient, scope: ResolvedScope): Promise<CrmLabel[]> {
    const rows = await db.query(
      `SELECT * FROM labels WHERE tenant_id = ? AND service_number_id = ? AND ${LIVE} ORDER BY name COLLATE NOCASE`,
      [scope.tenantId, scope.serviceNumberId],
    );
    return labelsOfRows(rows);
  }

  async function labelCount(db: DbClient, scope: ResolvedScope): Promise<number> {
    const row = await db.queryOne(
      `SELECT COUNT(*) AS count FROM labels WHERE tenant_id = ? AND service_number_id = ? AND ${LIVE}`,
      [scope.tenantId, scope.serviceNumberId],
    );
    return numberOf(row?.count) ?? 0;
  }

  async function usageCount(db: DbClient, labelId: string, scope: ResolvedScope): Promise<number> {
    const row = await db.queryOne(
      `SELECT COUNT(*) AS count FROM contact_labels WHERE label_id = ? AND tenant_id = ? AND service_number_id = ? AND ${LIVE}`,
      [labelId, scope.tenantId, scope.serviceNumberId],
    );
    return numberOf(row?.count) ?? 0;
  }

  async function labelByName(db: DbClient, scope: ResolvedScope, name: string, except?: string) {
    const row = await db.queryOne(
      `SELECT id FROM labels WHERE tenant_id = ? AND service_number_id = ? AND LOWER(TRIM(name)) = ? AND ${LIVE}` +
        (except ? ' AND id <> ?' : '') +
        ' LIMIT 1',
      [
        scope.tenantId,
        scope.serviceNumberId,
        name.trim().toLowerCase(),
        ...(except ? [except] : []),
      ],
    );
    return idOf(row?.id);
  }

  async function tagCloud(scope: ResolvedScope): Promise<TagCloudSnapshot> {
    const db = await deps.db();
    const params = [scope.tenantId, scope.serviceNumberId];
    const [labels, bound, untagged] = await Promise.all([
      liveLabels(db, scope),
      db.query(
        `SELECT rel.label_id AS label_id, rel.contact_id AS contact_id, ${CLOUD_CUSTOMER_COLUMNS} ` +
          "FROM contact_labels rel JOIN labels l ON l.id = rel.label_id AND COALESCE(l.status, 'Enable') = 'Enable' " +
          'LEFT JOIN customers c ON c.id = rel.contact_id AND c.is_deleted = 0 ' +
          'LEFT JOIN contacts ct ON ct.id = rel.contact_id ' +
          'LEFT JOIN clients cl ON cl.id = rel.contact_id AND cl.service_number_id = rel.service_number_id ' +
          "WHERE rel.tenant_id = ? AND rel.service_number_id = ? AND COALESCE(rel.status, 'Enable') = 'Enable' " +
          'ORDER BY c.last_contact DESC, rel.contact_id ASC',
        params,
      ),
      db.query(
        `SELECT c.id AS contact_id, ${CLOUD_CUSTOMER_COLUMNS} FROM customers c ` +
          'LEFT JOIN contacts ct ON ct.id = c.id ' +
          'LEFT JOIN clients cl ON cl.id = c.id AND cl.service_number_id = ? ' +
          'WHERE c.is_deleted = 0 AND c.entry_source_id = ? AND NOT EXISTS (SELECT 1 FROM contact_labels rel ' +
          "JOIN labels l ON l.id = rel.label_id AND COALESCE(l.status, 'Enable') = 'Enable' " +
          "WHERE rel.contact_id = c.id AND rel.tenant_id = ? AND rel.service_number_id = ? AND COALESCE(rel.status, 'Enable') = 'Enable') " +
          'ORDER BY c.last_contact DESC, c.id ASC',
        [scope.serviceNumberId, scope.serviceNumberId, ...params],
      ),
    ]);
    const nameOf = new Map(labels.map((label) => [label.id, label.name]));
    const tagsOf = new Map<string, string[]>();
    for (const row of bound) {
      const list = tagsOf.get(String(row.contact_id)) ?? [];
      const name = nameOf.get(String(row.label_id));
      if (name !== undefined) list.push(name);
      tagsOf.set(String(row.contact_id), list);
    }
    const byLabel = new Map<string, TagCloudCustomer[]>();
    for (const row of bound) {
      const list = byLabel.get(String(row.label_id)) ?? [];
      list.push(cloudCustomer(row, tagsOf.get(String(row.contact_id)) ?? []));
      byLabel.set(String(row.label_id), list);
    }
    const tags: TagCloudTag[] = labels.map((label) => {
      const customers = byLabel.get(label.id) ?? [];
      return { ...label, customers, customerIds: customers.map((customer) => customer.id) };
    });
    tags.sort(
      (a, b) =>
        b.customers.length - a.customers.length ||
        a.name.localeCompare(b.name, undefined, { sensitivity: 'base' }),
    );
    return { tags, untaggedCustomers: untagged.map((row) => cloudCustomer(row, [])) };
  }

  const emptyCloud: TagCloudSnapshot = { tags: [], untaggedCustomers: [] };

  return {
    async listAvailableLabels(scope?: LabelScope): Promise<CrmLabel[]> {
      const resolved = resolve(scope);
      return resolved ? liveLabels(await deps.db(), resolved) : [];
    },

    async listCustomerLabels(contactId: string, scope?: LabelScope): Promise<CrmLabel[]> {
      const resolved = resolve(scope);
      if (!resolved || !contactId) return [];
      const db = await deps.db();
      const rows = await db.query(
        "SELECT l.* FROM labels l JOIN contact_labels rel ON rel.label_id = l.id AND COALESCE(rel.status, 'Enable') = 'Enable' " +
          "WHERE rel.contact_id = ? AND rel.tenant_id = ? AND rel.service_number_id = ? AND COALESCE(l.status, 'Enable') = 'Enable' " +
          'AND l.tenant_id = rel.tenant_id AND l.service_number_id = rel.service_number_id ORDER BY l.name COLLATE NOCASE',
        [contactId, resolved.tenantId, resolved.serviceNumberId],
      );
      return labelsOfRows(rows);
    },

    async listTagCloudSnapshot(scope?: LabelScope): Promise<TagCloudSnapshot> {
      const resolved = resolve(scope);
      return resolved ? tagCloud(resolved) : emptyCloud;
    },

    /** The label streams first (real data only); a failing sync still answers the local cloud. */
    async listTagCloudSnapshotWithSync(scope?: LabelScope): Promise<TagCloudSnapshot> {
      const resolved = resolve(scope);
      if (!resolved) return emptyCloud;
      if (deps.dataMode === 'real') {
        try {
          await deps.syncLabels();
        } catch (error) {
          log.warn('label sync failed, answering the local tag cloud', error);
        }
      }
      return tagCloud(resolved);
    },

    async getLocalLabelCount(scope?: LabelScope): Promise<number> {
      const resolved = resolve(scope);
      return resolved ? labelCount(await deps.db(), resolved) : 0;
    },

    async getLabelUsageCount(labelId: string, scope?: LabelScope): Promise<number> {
      const resolved = resolve(scope);
      return resolved && labelId ? usageCount(await deps.db(), labelId, resolved) : 0;
    },

    async createLabel(input: {
      name: string;
      description?: string;
      color?: string;
      serviceNumberId?: string;
    }): Promise<CrmLabel | null> {
      const resolved = resolve({ serviceNumberId: input?.serviceNumberId });
      const name = typeof input?.name === 'string' ? input.name.trim() : '';
      if (!resolved || !name) return null;
      const db = await deps.db();
      if ((await labelCount(db, resolved)) >= LABEL_LIMIT) return null;
      if (await labelByName(db, resolved, name)) return null;
      const created = await deps.remote.createLabel({
        name,
        serviceNumberId: resolved.serviceNumberId,
        description: input.description,
        color: input.color,
      });
      if (!created) return null;
      const t = now();
      const label: CrmLabel = {
        ...created,
        tenantId: created.tenantId ?? resolved.tenantId,
        serviceNumberId: created.serviceNumberId ?? resolved.serviceNumberId,
        status: created.status || 'Enable',
      };
      const position = await labelCount(db, resolved);
      await db.executeBatch([labelRow(label, resolved, t)]);
      notifyClientChanges();
      return { ...label, color: labelColor(label, position) };
    },

    async updateLabel(input: {
      labelId: string;
      name: string;
      description?: string;
      color?: string;
    }): Promise<boolean> {
      const resolved = resolve();
      const name = typeof input?.name === 'string' ? input.name.trim() : '';
      if (!resolved || !name || !input.labelId) return false;
      const db = await deps.db();
      const stored = await db.queryOne(
        'SELECT * FROM labels WHERE id = ? AND tenant_id = ? AND service_number_id = ? LIMIT 1',
        [input.labelId, resolved.tenantId, resolved.serviceNumberId],
      );
      if (!stored) return false;
      if (await labelByName(db, resolved, name, input.labelId)) return false;
      const sent = await deps.remote.updateLabel({
        labelId: input.labelId,
        name,
        description: input.description,
        color: input.color,
      });
      if (!sent) return false;
      const t = now();
      const description =
        input.description === undefined
          ? textOf(stored.description)
          : input.description.trim() || null;
      await db.execute(
        'UPDATE labels SET name = ?, description = ?, color = ?, status = ?, source_type = ?, label_type = ?, ' +
          'create_time = ?, update_time = ?, updated_at = ?, synced_at = ? WHERE id = ? AND tenant_id = ? AND service_number_id = ?',
        [
          name,
          description,
          input.color ?? stored.color ?? null,
          stored.status ?? 'Enable',
          stored.source_type ?? null,
          stored.label_type ?? null,
          stored.create_time ?? null,
          t,
          t,
          t,
          input.labelId,
          resolved.tenantId,
          resolved.serviceNumberId,
        ],
      );
      notifyClientChanges();
      return true;
    },

    async addLabelsToCustomer(input: {
      contactId: string;
      labelIds: string[];
      serviceNumberId?: string;
    }): Promise<boolean> {
      const resolved = resolve({ serviceNumberId: input?.serviceNumberId });
      const labelIds = (input?.labelIds ?? []).filter((id) => typeof id === 'string' && id);
      if (!resolved || !input.contactId || labelIds.length === 0) return false;
      const db = await deps.db();
      for (const labelId of labelIds) {
        if ((await usageCount(db, labelId, resolved)) >= LABEL_USAGE_LIMIT) return false;
      }
      const t = now();
      for (const labelId of labelIds) {
        if (!(await deps.remote.addObjectToLabel(labelId, input.contactId))) return false;
        await db.execute(
          'INSERT OR REPLACE INTO contact_labels (label_id, contact_id, tenant_id, service_number_id, status, ' +
            'create_time, update_time, updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
          [
            labelId,
            input.contactId,
            resolved.tenantId,
            resolved.serviceNumberId,
            'Enable',
            t,
            t,
            t,
            t,
          ],
        );
      }
      notifyClientChanges();
      return true;
    },

    async deleteLabel(input: { labelId: string }): Promise<boolean> {
      const resolved = resolve();
      if (!resolved || !input?.labelId) return false;
      if (!(await deps.remote.deleteLabel(input.labelId))) return false;
      const db = await deps.db();
      const params = [input.labelId, resolved.tenantId, resolved.serviceNumberId];
      await db.executeBatch([
        {
          sql: 'DELETE FROM contact_labels WHERE label_id = ? AND tenant_id = ? AND service_number_id = ?',
          params,
        },
        {
          sql: 'DELETE FROM labels WHERE id = ? AND tenant_id = ? AND service_number_id = ?',
          params,
        },
      ]);
      notifyClientChanges();
      return true;
    },

    async removeLabelFromCustomer(input: { labelId: string; contactId: string }): Promise<boolean> {
      const resolved = resolve();
      if (!resolved || !input?.labelId || !input.contactId) return false;
      if (!(await deps.remote.removeObjectFromLabel(input.labelId, input.contactId))) return false;
      const db = await deps.db();
      await db.execute(
        'DELETE FROM contact_labels WHERE label_id = ? AND contact_id = ? AND tenant_id = ? AND service_number_id = ?',
        [input.labelId, input.contactId, resolved.tenantId, resolved.serviceNumberId],
      );
      notifyClientChanges();
      return true;
    },
  };
}

export type LabelRepository = ReturnType<typeof createLabelRepository>;
