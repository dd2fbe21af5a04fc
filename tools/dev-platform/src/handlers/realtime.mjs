// The offline queue operations: an account reads and cleans only its own queue.
import { Refusal } from '../refusal.mjs';

function ownKey(store, session, request) {
  const me = store.accountById(session.accountId);
  const key = String(request?.key ?? '');
  if (!me || (key !== me.onlineId && key !== me.accountId)) {
    throw new Refusal('無權讀取此離線消息', { code: 'NO_PERMISSION', status: 403 });
  }
  return me.onlineId;
}

export const realtimeHandlers = {
  OfflineMessageList({ request }, { store, session }) {
    return store.offline.list(ownKey(store, session, request), request?.refreshTime);
  },

  OfflineMessageClean({ request }, { store, session }) {
    return store.offline.clean(ownKey(store, session, request), request?.refreshTime);
  },
};
