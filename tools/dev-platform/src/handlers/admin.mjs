// Tenant administration: the boss service number's member privileges and removals, enforced as
// the server does, and the tenant's quota overview.
import { Refusal } from '../refusal.mjs';
import { taskHandlers } from './tasks.mjs';

const adminByStore = new WeakMap();

/** Per store: privileges set by SetMemberPrivilege and the members removed, by service number. */
export function adminData(store) {
  if (!adminByStore.has(store)) {
    adminByStore.set(store, {
      privileges: new Map(),
      /** service number id -> its configuration and robot settings; none seeded */
      configs: new Map(),
      robots: new Map(),
      removed: new Set(),
      /** set by /__control/members: the member list answers without its Owner row */
      dropOwner: false,
      quota: {
        snapshotTime: '2026-12-01T00:00:00.000Z',
        authorized: false,
        items: [
          {
            code: 'EMPLOYEE_LIMIT',
            name: '員工(秘書)數量',
            unit: '人',
            limit: 5,
            used: 2,
            remaining: 3,
            usageRate: 40,
            status: 'Normal',
            chargePolicyType: 'PointDeduct',
            chargePolicyLabel: '超額扣點',
            pointDeductUnitPrice: 100,
          },
        ],
      },
    });
  }
  return adminByStore.get(store);
}

const key = (serviceNumberId, memberId) => `${serviceNumberId}\u0000${memberId}`;

/** Seeded beside the tenant's employees on the demo boss service number: a Manager, and a row the server keeps for a member who left. */
function seededRows(session, serviceNumberId) {
  if (session.tenantId !== 'tenant-demo' || serviceNumberId !== 'sn-demo-boss') return [];
  const row = (memberId, name, privilege, status) => ({
    id: `snm-${memberId}`,
    memberId,
    accountId: memberId.replace(/^emp-/, 'acc-'),
    serviceNumberId,
    tenantId: session.tenantId,
    status,
    privilege,
    employeeInfo: { name, avatarId: '' },
  });
  return [row('emp-demo-manager', '示範管理員', 'Manager', 'Enable'), row('emp-demo-former', '已離開的成員', 'Common', 'Removed')];
}

const isRemovedRow = (row) => String(row.status ?? '').toLowerCase() === 'removed';

/**
 * The members the server holds. `answer` is what ServiceNumberMemberList answers: it keeps the
 * removed rows (the client drops them) and leaves the Owner out while /__control/members says so;
 * the privilege checks read the live rows only.
 */
function memberRows(store, session, serviceNumberId, answer = false) {
  const data = adminData(store);
  const page = taskHandlers.ServiceNumberMemberList({ request: { serviceNumberId } }, { store, session });
  const items = [...page.items, ...seededRows(session, serviceNumberId)]
    .filter((row) => !data.removed.has(key(serviceNumberId, row.memberId)))
    .filter((row) => (answer ? !(data.dropOwner && privilegeOf(row) === 'Owner') : !isRemovedRow(row)))
    .map((row) => ({ ...row, privilege: data.privileges.get(key(serviceNumberId, row.memberId)) ?? row.privilege }));
  return { ...page, items, count: items.length, totalCount: items.length };
}

/** `/__control/members` POST { dropOwner }: the member list answers without (or again with) its Owner row. */
export function handleMemberControl(path, method, input, store) {
  if (path !== '/__control/members' || method !== 'POST') return null;
  adminData(store).dropOwner = input?.dropOwner === true;
  return { status: 200, body: { ok: true } };
}

const privilegeOf = (row) => {
  const text = String(row?.privilege ?? '').toLowerCase();
  return text === 'owner' ? 'Owner' : text === 'manager' ? 'Manager' : 'Common';
};

function callerAndTarget(store, session, serviceNumberId, memberId) {
  const { items } = memberRows(store, session, serviceNumberId);
  const caller = items.find((row) => row.accountId === session.accountId);
  const target = items.find((row) => row.memberId === memberId);
  if (!target) throw new Refusal('成員不存在', { code: 'MEMBER_NOT_FOUND', status: 404 });
  if (!caller) throw new Refusal('沒有權限管理此服務號成員', { code: 'NO_PERMISSION', status: 403 });
  if (caller.memberId === target.memberId) throw new Refusal('不能調整自己的角色', { code: 'NO_PERMISSION', status: 403 });
  return { caller: privilegeOf(caller), target: privilegeOf(target) };
}

/** The boss service number of the caller's current tenant with this id. */
function bossOf(store, session, id) {
  const boss = store.tenantById(session.tenantId)?.bossServiceNumber;
  if (!boss || boss.id !== id) throw new Refusal('服務號不存在', { code: 'SERVICE_NUMBER_NOT_FOUND', status: 404 });
  return boss;
}

/** Configuration and channel writes: the Owner or a Manager of the service number. */
export function requireManager(store, session, serviceNumberId) {
  bossOf(store, session, serviceNumberId);
  const { items } = memberRows(store, session, serviceNumberId);
  const caller = items.find((row) => row.accountId === session.accountId);
  if (!caller || privilegeOf(caller) === 'Common') {
    throw new Refusal('只有擁有者或管理員可以修改服務號設定', { code: 'NO_PERMISSION', status: 403 });
  }
}

const ROBOT_EXCLUDED = new Set(['aiServiceStatus', 'robotName']);

export const adminHandlers = {
  ServiceNumberMemberList({ request }, { store, session }) {
    return memberRows(store, session, request?.serviceNumberId ?? null, true);
  },

  /** The Owner promotes a Common member to Manager and demotes a Manager to Common. */
  SetMemberPrivilege({ request }, { store, session }) {
    const { serviceNumberId, memberId, privilege } = request ?? {};
    if (privilege !== 'Manager' && privilege !== 'Common') {
      throw new Refusal('不支援的角色', { code: 'INVALID_PRIVILEGE' });
    }
    const roles = callerAndTarget(store, session, serviceNumberId, memberId);
    if (roles.caller !== 'Owner') throw new Refusal('只有擁有者可以調整角色', { code: 'NO_PERMISSION', status: 403 });
    if (roles.target === 'Owner') throw new Refusal('不能調整擁有者的角色', { code: 'NO_PERMISSION', status: 403 });
    adminData(store).privileges.set(key(serviceNumberId, memberId), privilege);
    return true;
  },

  /** The Owner removes anyone but the Owner; a Manager removes Common members only. */
  DeleteMembers({ request }, { store, session }) {
    const { serviceNumberId, memberIds = [] } = request ?? {};
    for (const memberId of memberIds) {
      const roles = callerAndTarget(store, session, serviceNumberId, memberId);
      const allowed =
        (roles.caller === 'Owner' && roles.target !== 'Owner') || (roles.caller === 'Manager' && roles.target === 'Common');
      if (!allowed) throw new Refusal('沒有權限移除此成員', { code: 'NO_PERMISSION', status: 403 });
    }
    for (const memberId of memberIds) adminData(store).removed.add(key(serviceNumberId, memberId));
    return true;
  },

  UpdateServiceNumber({ request }, { store, session }) {
    const boss = bossOf(store, session, request?.id);
    if (request?.name !== undefined && request?.name !== null) {
      const name = String(request.name).trim();
      if (!name) throw new Refusal('服務號名稱不可為空', { code: 'NAME_REQUIRED' });
      boss.name = name;
    }
    if (request?.description !== undefined && request?.description !== null) boss.description = String(request.description);
    return { ...boss, code: boss.code ?? null, status: 'Enable', openType: 'Private', tenantId: session.tenantId };
  },

  SetServiceNumberAvatar({ request }, { store, session }) {
    const boss = bossOf(store, session, request?.id);
    const file = request?.file;
    if (!file || !file.size) throw new Refusal('未收到頭像檔案', { code: 'FILE_REQUIRED' });
    boss.avatarId = `avatar-${boss.id}-${Date.now()}`;
    return boss.avatarId;
  },

  ServiceNumberConfigItem({ request }, { store, session }) {
    bossOf(store, session, request?.serviceNumberId);
    return adminData(store).configs.get(request.serviceNumberId) ?? null;
  },

  SaveServiceNumberConfig({ request }, { store, session }) {
    requireManager(store, session, request?.serviceNumberId);
    const configs = adminData(store).configs;
    const previous = configs.get(request.serviceNumberId);
    const now = Date.now();
    configs.set(request.serviceNumberId, {
      id: previous?.id ?? `cfg-${request.serviceNumberId}`,
      createTime: previous?.createTime ?? now,
      tenantId: session.tenantId,
      ...previous,
      ...request,
      updateTime: now,
    });
    return true;
  },

  SaveServiceNumberRobot({ request }, { store, session }) {
    requireManager(store, session, request?.serviceNumberId);
    const robots = adminData(store).robots;
    const fields = Object.fromEntries(Object.entries(request).filter(([name]) => !ROBOT_EXCLUDED.has(name)));
    const saved = { ...robots.get(request.serviceNumberId), ...fields, tenantId: session.tenantId };
    robots.set(request.serviceNumberId, saved);
    return saved;
  },

};

// The robot settings saved for a service number (the robot handlers add its AI status and name).
export function storedRobotSettings({ request }, { store, session }) {
  bossOf(store, session, request?.serviceNumberId);
  return adminData(store).robots.get(request.serviceNumberId) ?? null;
}

// The demo tenant's quota overview (the quota handlers put a tenant's own items over it).
export function baseQuotaOverview(_args, { store, session }) {
  if (session.tenantId !== store.tenant.id) return { snapshotTime: null, authorized: false, items: [] };
  return structuredClone(adminData(store).quota);
}
