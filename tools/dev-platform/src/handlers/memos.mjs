// Memo reads and writes of the signed-in account in its session's tenant. UpdateTodo carries no
// status: the memo keeps it, unless the `reopenOnUpdate` switch of /__control/memo/switches says
// a completed memo becomes pending again.
import { Refusal } from '../refusal.mjs';

function liveMemo(store, session, id) {
  const memo = store.accountData.memo(session.accountId, id);
  if (!memo || memo.deleteTime || memo.tenantId !== session.tenantId) {
    throw new Refusal('備忘錄不存在', { code: 'NOT_FOUND', status: 404 });
  }
  return memo;
}

export const memoHandlers = {
  GetTodoList({ request }, { store, session }) {
    return store.accountData.memoPage(session.accountId, session.tenantId, request?.refreshTime, request?.pageSize ?? 500);
  },

  GetTodo({ id }, { store, session }) {
    return liveMemo(store, session, id);
  },

  CreateTodo({ request }, { store, session }) {
    const title = String(request?.title ?? '');
    if (!title.trim()) throw new Refusal('備忘內容不能為空', { code: 'TITLE_REQUIRED' });
    const input = { title, content: title, remindTime: request?.remindTime ?? null, roomId: request?.roomId ?? null };
    return store.accountData.saveMemo(session.accountId, session.tenantId, input).memo;
  },

  UpdateTodo({ request }, { store, session }) {
    const memo = liveMemo(store, session, request?.id);
    const changes = { id: memo.id };
    if (typeof request?.title === 'string') Object.assign(changes, { title: request.title, content: request.title });
    if (request?.remindTime !== undefined) changes.remindTime = request.remindTime;
    if (request?.roomId !== undefined) changes.roomId = request.roomId;
    if (store.memoSwitches.reopenOnUpdate && memo.status === 'Done') changes.status = 'Progress';
    store.accountData.saveMemo(session.accountId, session.tenantId, changes);
    return true;
  },

  CompleteTodo({ id }, { store, session }) {
    const memo = liveMemo(store, session, id);
    store.accountData.saveMemo(session.accountId, session.tenantId, { id: memo.id, status: 'Done' });
    return true;
  },

  DeleteTodo({ id }, { store, session }) {
    liveMemo(store, session, id);
    store.accountData.deleteMemo(session.accountId, id);
    return true;
  },
};
