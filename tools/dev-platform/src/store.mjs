// In-memory data of the dev platform: one fixed demo tenant with two accounts, and the sessions
// handed out by logins. Everything is lost when the process ends.
import { randomUUID } from 'node:crypto';

/** The one-time code every demo account accepts (this server sends no SMS). */
export const DEMO_OTP = '123456';

function demoData() {
  const tenantId = 'tenant-demo';
  const bossServiceNumber = {
    id: 'sn-demo-boss',
    name: 'Lumo 示範商務號',
    avatarId: '',
    type: 'Boss',
    ownerId: 'acc-demo-owner',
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
    },
  ];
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
    callConfig: {
      enableCall: true,
      enableRecording: false,
      available: true,
      syncStatus: 'Synced',
      providerCode: 'LiveKit',
      failureCode: null,
    },
  };
  return { tenant, accounts };
}

export function createStore() {
  const { tenant, accounts } = demoData();
  /** token -> { accountId, tenantId } */
  const sessions = new Map();
  /** onceToken -> { kind: 'qr' | 'otp' | 'remember', accountId?, status } */
  const onceTokens = new Map();

  const accountById = (id) => accounts.find((account) => account.accountId === id) ?? null;

  function employeeOf(account) {
    return {
      id: account.employeeId,
      name: account.name,
      accountId: account.accountId,
      tenantId: tenant.id,
      channel: 'Lumo',
      personRoomId: account.personRoomId,
      joinType: account.accountId === tenant.accountId ? 'Owner' : 'Invitation',
      status: 'Enable',
      avatarId: '',
    };
  }

  function relationOf(account) {
    return {
      ...tenant,
      relationId: `rel-${account.accountId}`,
      openId: `open-${account.accountId}`,
      isLastTenant: true,
    };
  }

  function loginResult(account, token, loginStatus = 'Agree') {
    const relation = relationOf(account);
    return {
      name: account.name,
      accountId: account.accountId,
      countryCode: account.countryCode,
      mobile: account.mobile,
      tokenId: token,
      loginType: 'Lumo',
      onlineId: account.onlineId,
      personRoomId: account.personRoomId,
      lastTenantId: tenant.id,
      systemAccountId: account.systemAccountId,
      loginStatus,
      isMute: false,
      accountType: 'Personal',
      isInitial: false,
      tenantRelations: [relation],
      currentTenantInfo: { ...relation, employeeInfo: employeeOf(account) },
      currentEmployeeInfo: employeeOf(account),
    };
  }

  return {
    tenant,
    accounts,
    accountById,
    employeeOf,
    relationOf,
    loginResult,
    accountByPhone(countryCode, mobile) {
      const digits = String(mobile ?? '').replace(/^0/, '');
      return accounts.find((a) => a.countryCode === countryCode && a.mobile === digits) ?? null;
    },
    openSession(accountId) {
      const token = `tok-${randomUUID()}`;
      sessions.set(token, { accountId, tenantId: tenant.id });
      return token;
    },
    session(token) {
      return token ? (sessions.get(token) ?? null) : null;
    },
    closeSession(token) {
      sessions.delete(token);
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
