// Colleagues of the session's tenant: every member account as an employee, changed at the time
// the account joined the demo data (or later through the store).

export const employeeHandlers = {
  TenantEmployeeList({ request }, { store, session }) {
    const after = Number(request?.refreshTime) || 0;
    const pageSize = request?.pageSize ?? 500;
    const all = store.accounts
      .filter((account) => store.isMember(account.accountId, session.tenantId))
      .map((account) => {
        const employee = store.employeeOf(account, session.tenantId);
        const time = store.tenantById(session.tenantId)?.joinTime ?? 1;
        return { ...employee, createTime: time, updateTime: time };
      })
      .filter((employee) => employee.updateTime > after)
      .sort((a, b) => a.updateTime - b.updateTime);
    const items = all.slice(0, pageSize);
    return {
      items,
      count: items.length,
      totalCount: all.length,
      hasNextPage: all.length > items.length,
      refreshTime: items.length ? items[items.length - 1].updateTime : after,
    };
  },
};
