// Memo reads of the signed-in account in its session's tenant.
import { Refusal } from '../refusal.mjs';

export const memoHandlers = {
  GetTodoList({ request }, { store, session }) {
    return store.accountData.memoPage(session.accountId, session.tenantId, request?.refreshTime, request?.pageSize ?? 500);
  },

  GetTodo({ id }, { store, session }) {
    const memo = store.accountData.memo(session.accountId, id);
    if (!memo) throw new Refusal('備忘錄不存在', { code: 'NOT_FOUND', status: 404 });
    return memo;
  },
};
