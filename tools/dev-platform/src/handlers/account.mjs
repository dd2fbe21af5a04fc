// Account, tenant and application operations of the demo tenant.
import { Refusal } from '../refusal.mjs';

const account = (store, session) => store.accountById(session.accountId);

export const accountHandlers = {
  AccountMe(_args, { store, session }) {
    const me = account(store, session);
    return { accountId: me.accountId, email: me.email, countryCode: me.countryCode, mobile: me.mobile };
  },

  TenantRelations(_args, { store, session }) {
    return [store.relationOf(account(store, session))];
  },

  EmployeeProfile(_args, { store, session }) {
    return store.employeeOf(account(store, session));
  },

  SwitchTenant({ tenantId }, { store, session }) {
    if (tenantId !== store.tenant.id) throw new Refusal('無此團隊', { code: 'TENANT_NOT_FOUND' });
    const me = account(store, session);
    return { ...store.relationOf(me), employeeInfo: store.employeeOf(me) };
  },

  TenantCallConfig({ tenantId }, { store }) {
    if (tenantId !== store.tenant.id) throw new Refusal('無此團隊', { code: 'TENANT_NOT_FOUND' });
    return store.tenant.callConfig;
  },

  RuntimeConfig() {
    return {
      aicardEnabled: false,
      desktopDownloadUrl: '',
      iosDownloadUrl: '',
      androidDownloadUrl: '',
      universalLinkHost: '',
    };
  },

  CheckVersion() {
    return { version: '5.1.16', upgradeKind: 'None', description: '', fileId: '' };
  },
};
