// In-memory data of the dev platform: one fixed demo tenant with two accounts, and the sessions
// handed out by logins. Everything is lost when the process ends.
import { randomUUID } from 'node:crypto';
import { createAccountData } from './accountData.mjs';
import { createChatData } from './chatData.mjs';
import { createCrmData } from './crmData.mjs';
import { createOfflineQueue } from './offlineQueue.mjs';
import { createTaskData } from './taskData.mjs';
import { seedMemos } from './memoSeeds.mjs';
import { tenantUnread } from './unreadCounts.mjs';

/** The one-time code every demo account accepts (this server sends no SMS). */
export const DEMO_OTP = '123456';

function demoData() {
  const tenantId = 'tenant-demo';
  const bossServiceNumber = {
    id: 'sn-demo-boss',
    name: 'Lumo 示範商務號',
    avatarId: '',
    type: 'Boss',
    // the owner's employee id; accountId is the owning account
    ownerId: 'emp-demo-owner',
    accountId: 'acc-demo-owner',
    memberRoomId: 'room-demo-members',
    description: '示範團隊的商務號',
  };
  const accounts = [
    {
      accountId: 'acc-demo-owner',
      name: '示範擁有者',
      countryCode: '+886',
      mobile: '912345678',
      email: 'owner@demo.lumo.test',
      onlineId: 'online-demo-owner',
      personRoomId: 'room-demo-owner-person',
      systemAccountId: 'sys-demo-owner',
      employeeId: 'emp-demo-owner',
      avatarId: '',
    },
    {
      accountId: 'acc-demo-agent',
      name: '示範秘書',
      countryCode: '+886',
      mobile: '912000111',
      email: 'agent@demo.lumo.test',
      onlineId: 'online-demo-agent',
      personRoomId: 'room-demo-agent-person',
      systemAccountId: 'sys-demo-agent',
      employeeId: 'emp-demo-agent',
      avatarId: '',
    },
  ];
  const callConfig = {
    enableCall: true,
    enableRecording: false,
    available: true,
    syncStatus: 'Synced',
    providerCode: 'LiveKit',
    failureCode: null,
  };
  const tenant = {
    type: 'Business',
    id: tenantId,
    code: 'DEMO',
    name: 'Lumo 示範團隊',
    shortName: '示範',
    avatarId: '',
    description: '開發平台的示範團隊',
    unreadCount: 0,
    accountId: 'acc-demo-owner',
    officialServiceNumberId: 'sn-demo-official',
    manageServiceNumberId: 'sn-demo-manage',
    systemRoomId: 'room-demo-system',
    joinTime: 1767225600000,
    bossServiceNumber,
    callConfig,
  };
  // A second tenant, owned by somebody else: the demo owner works there as a secretary.
  const partnerTenant = {
    type: 'Business',
    id: 'tenant-partner',
    code: 'PARTNER',
    name: 'Lumo 夥伴團隊',
    shortName: '夥伴',
    avatarId: '',
    description: '示範擁有者擔任秘書的團隊',
    unreadCount: 3,
    accountId: 'acc-partner-owner',
    officialServiceNumberId: 'sn-partner-official',
    manageServiceNumberId: 'sn-partner-manage',
    systemRoomId: 'room-partner-system',
    joinTime: 1767312000000,
    bossServiceNumber: {
      id: 'sn-partner-boss',
      name: 'Lumo 夥伴商務號',
      avatarId: '',
      type: 'Boss',
      ownerId: 'emp-partner-owner',
      accountId: 'acc-partner-owner',
      memberRoomId: 'room-partner-members',
      description: '夥伴團隊的商務號',
    },
    callConfig: { ...callConfig, enableRecording: true },
  };
  // A third tenant nobody belongs to: an invitation by its code makes the caller a member.
  const inviteTenant = {
    type: 'Business',
    id: 'tenant-invite',
    code: 'NEWTEAM',
    name: 'Lumo 新進團隊',
    shortName: '新進',
    avatarId: '',
    description: '以邀請碼加入的團隊',
    unreadCount: 0,
    accountId: 'acc-invite-owner',
    officialServiceNumberId: 'sn-invite-official',
    manageServiceNumberId: 'sn-invite-manage',
    systemRoomId: 'room-invite-system',
    joinTime: 1767398400000,
    bossServiceNumber: {
      id: 'sn-invite-boss',
      name: 'Lumo 新進商務號',
      avatarId: '',
      type: 'Boss',
      ownerId: 'acc-invite-owner',
      accountId: 'acc-invite-owner',
      memberRoomId: 'room-invite-members',
      description: '新進團隊的商務號',
    },
    callConfig,
  };
  return { tenant, tenants: [tenant, partnerTenant, inviteTenant], accounts };
}

export function createStore() {
  const { tenant, tenants, accounts } = demoData();
  /** tenant id -> account ids that belong to it */
  const memberships = new Map([
    [tenant.id, new Set(['acc-demo-owner', 'acc-demo-agent'])],
    ['tenant-partner', new Set(['acc-demo-owner'])],
    ['tenant-invite', new Set()],
  ]);
  /** token -> { accountId, tenantId } */
  const sessions = new Map();
  /** onceToken -> { kind: 'qr' | 'otp' | 'remember', accountId?, status } */
  const onceTokens = new Map();
  /** Whether the server remembers the device (CheckRememberMeLumo), switched through /__control. */
  let deviceRemembered = true;
  /** The desktop release CheckVersion answers, set through /__control/release. */
  let release = { version: '5.1.16', upgradeKind: 'None', description: '', fileId: '' };
  let nextAccount = 1;
  const chat = createChatData();
  const tasks = createTaskData();
  chat.link({
    roomById: (id) => {
      const task = tasks.byRoom(id);
      return task ? tasks.room(task) : null;
    },
    messagesOf: (id) => tasks.byRoom(id)?.messages ?? null,
  });
  const accountData = createAccountData();
  seedMemos(accountData);

  const accountById = (id) => accounts.find((account) => account.accountId === id) ?? null;
  const tenantById = (id) => tenants.find((item) => item.id === id) ?? null;
  const tenantsOf = (account) => tenants.filter((item) => memberships.get(item.id)?.has(account.accountId));

  function employeeOf(account, tenantId = tenant.id) {
    const owner = tenantById(tenantId)?.accountId === account.accountId;
    return {
      id: tenantId === tenant.id ? account.employeeId : `${account.employeeId}-${tenantId}`,
      name: account.name,
      accountId: account.accountId,
      tenantId,
      channel: 'Lumo',
      personRoomId: account.personRoomId,
      joinType: owner ? 'Owner' : 'Invitation',
      status: 'Enable',
      avatarId: account.avatarId ?? '',
    };
  }

  function relationOf(account, tenantId = tenant.id, currentTenantId = tenant.id) {
    const base = tenantById(tenantId) ?? tenant;
    return {
      ...base,
      unreadCount: tenantUnread({ chat, tenantById }, base.id).total,
      relationId: `rel-${account.accountId}-${base.id}`,
      openId: `open-${account.accountId}-${base.id}`,
      isLastTenant: base.id === currentTenantId,
    };
  }

  function loginResult(account, token, loginStatus = 'Agree') {
    const currentTenantId = sessions.get(token)?.tenantId ?? tenant.id;
    const relations = tenantsOf(account).map((item) => relationOf(account, item.id, currentTenantId));
    const current = relations.find((item) => item.id === currentTenantId) ?? relations[0] ?? null;
    return {
      name: account.name,
      accountId: account.accountId,
      countryCode: account.countryCode,
      mobile: account.mobile,
      tokenId: token,
      loginType: 'Lumo',
      onlineId: account.onlineId,
      personRoomId: account.personRoomId,
      lastTenantId: current?.id ?? null,
      systemAccountId: account.systemAccountId,
      loginStatus,
      isMute: false,
      accountType: 'Personal',
      isInitial: false,
      tenantRelations: relations,
      currentTenantInfo: current ? { ...current, employeeInfo: employeeOf(account, current.id) } : null,
      currentEmployeeInfo: current ? employeeOf(account, current.id) : null,
    };
  }

  /** A number nobody uses yet gets a new account with an empty name (the phone registration). */
  function registerAccount(countryCode, mobile) {
    const id = `acc-new-${nextAccount}`;
    nextAccount += 1;
    const account = {
      accountId: id,
      name: '',
      countryCode,
      mobile,
      email: '',
      onlineId: `online-${id}`,
      personRoomId: `room-${id}-person`,
      systemAccountId: `sys-${id}`,
      employeeId: `emp-${id}`,
      avatarId: '',
    };
    accounts.push(account);
    memberships.get(tenant.id).add(id);
    return account;
  }

  return {
    tenant,
    tenants,
    accounts,
    /** Seeded chat rooms and messages. */
    chat,
    /** Tasks and their rooms. */
    tasks,
    /** How UpdateTodo treats a completed memo (set through /__control/memo/switches). */
    memoSwitches: { reopenOnUpdate: false },
    /** Set by the socket channel: `push` sends the pushes of chat operations. */
    chatHooks: {},
    /** Problem reports received (BaseRepair). */
    reports: [],
    /** Notices of accounts that had no connected socket. */
    offline: createOfflineQueue(),
    /** Memos and favourites of the accounts. */
    accountData,
    /** Customers, labels and VIP bindings of the boss service number. */
    crm: createCrmData({ accountData }),
    accountById,
    tenantById,
    tenantsOf,
    employeeOf,
    relationOf,
    loginResult,
    registerAccount,
    isMember(accountId, tenantId) {
      return memberships.get(tenantId)?.has(accountId) ?? false;
    },
    /** Makes an account a member of a tenant (a verified invitation). */
    addMembership(accountId, tenantId) {
      memberships.get(tenantId)?.add(accountId);
    },
    accountByPhone(countryCode, mobile) {
      const digits = String(mobile ?? '').replace(/^0/, '');
      return accounts.find((a) => a.countryCode === countryCode && a.mobile === digits) ?? null;
    },
    get deviceRemembered() {
      return deviceRemembered;
    },
    setDeviceRemembered(value) {
      deviceRemembered = Boolean(value);
    },
    get release() {
      return release;
    },
    setRelease(next) {
      release = next;
    },
    openSession(accountId, tenantId = tenant.id) {
      const token = `tok-${randomUUID()}`;
      sessions.set(token, { accountId, tenantId });
      return token;
    },
    session(token) {
      return token ? (sessions.get(token) ?? null) : null;
    },
    closeSession(token) {
      sessions.delete(token);
    },
    /** Ends sessions as if they had expired: the given token, or every session of the account. */
    expireSessions({ token, accountId } = {}) {
      let count = 0;
      for (const [key, value] of [...sessions]) {
        if ((token && key === token) || (accountId && value.accountId === accountId) || (!token && !accountId)) {
          sessions.delete(key);
          count += 1;
        }
      }
      return count;
    },
    issueOnceToken(kind, details = {}) {
      const onceToken = `once-${randomUUID()}`;
      onceTokens.set(onceToken, { kind, status: 'Waiting', ...details });
      return onceToken;
    },
    onceToken(value) {
      return onceTokens.get(value) ?? null;
    },
    consumeOnceToken(value) {
      onceTokens.delete(value);
    },
    /** The phone's answer to a QR login or a remembered login. */
    answerOnceToken(value, accountId, status) {
      const entry = onceTokens.get(value);
      if (!entry) return false;
      entry.status = status;
      if (accountId) entry.accountId = accountId;
      return true;
    },
  };
}
