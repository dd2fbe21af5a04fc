// Per-account data the jobs read: memos and favourites, each change stamped with an update time
// so incremental reads can page from a refreshTime.

export function createAccountData({ now = Date.now } = {}) {
  /** account id -> memo id -> memo */
  const memos = new Map();
  /** account id -> favourite id -> favourite */
  const favorites = new Map();
  let lastTime = 0;
  let nextId = 1;
  const stamp = () => {
    lastTime = Math.max(now(), lastTime + 1);
    return lastTime;
  };
  const of = (map, accountId) => {
    if (!map.has(accountId)) map.set(accountId, new Map());
    return map.get(accountId);
  };

  /** Items changed after refreshTime, oldest first, one page, with the page's refreshTime. */
  function page(items, refreshTime, pageSize) {
    const after = Number(refreshTime) || 0;
    const changed = items.filter((item) => item.updateTime > after).sort((a, b) => a.updateTime - b.updateTime);
    const taken = changed.slice(0, pageSize);
    return {
      items: taken,
      count: taken.length,
      refreshTime: taken.length ? taken[taken.length - 1].updateTime : after,
      hasNextPage: changed.length > taken.length,
    };
  }

  return {
    /** Creates or changes a memo; answers it and whether it is new. */
    saveMemo(accountId, tenantId, input) {
      const memos_ = of(memos, accountId);
      const existing = input.id ? memos_.get(input.id) : null;
      const t = stamp();
      const memo = {
        id: input.id ?? `todo-${nextId++}`,
        title: input.title ?? existing?.title ?? '',
        content: input.content ?? existing?.content ?? input.title ?? '',
        remindTime: input.remindTime ?? existing?.remindTime ?? null,
        roomId: input.roomId ?? existing?.roomId ?? null,
        status: input.status ?? existing?.status ?? 'Progress',
        createTime: existing?.createTime ?? t,
        updateTime: t,
        completeTime: input.status === 'Done' ? t : input.status === 'Progress' ? null : (existing?.completeTime ?? null),
        deleteTime: existing?.deleteTime ?? null,
        accountId,
        tenantId: existing?.tenantId ?? tenantId,
      };
      memos_.set(memo.id, memo);
      return { memo, created: !existing };
    },
    /** Marks a memo deleted (it stays in the pages, with its delete time). */
    deleteMemo(accountId, id) {
      const memo = of(memos, accountId).get(id);
      if (!memo || memo.deleteTime) return null;
      const t = stamp();
      memo.deleteTime = t;
      memo.updateTime = t;
      memo.status = 'Delete';
      return memo;
    },
    /** Forgets the account's memos. */
    clearMemos(accountId) {
      memos.delete(accountId);
    },
    memo(accountId, id) {
      return of(memos, accountId).get(id) ?? null;
    },
    memoPage(accountId, tenantId, refreshTime, pageSize = 500) {
      const items = [...of(memos, accountId).values()].filter((memo) => memo.tenantId === tenantId);
      return page(items, refreshTime, pageSize);
    },
    saveFavorite(accountId, input) {
      const favorites_ = of(favorites, accountId);
      const t = stamp();
      const id = input.id ?? `fav-${input.serviceNumberId}-${input.objectId}`;
      const existing = favorites_.get(id);
      const favorite = {
        id,
        accountId,
        objectId: input.objectId,
        serviceNumberId: input.serviceNumberId,
        tenantId: input.tenantId,
        type: 'Contact',
        status: input.status ?? 'Enable',
        channel: input.channel ?? 'Lumo',
        createTime: existing?.createTime ?? t,
        updateTime: t,
      };
      favorites_.set(id, favorite);
      return favorite;
    },
    favorite(accountId, id) {
      return of(favorites, accountId).get(id) ?? null;
    },
    /** The live favourite of a contact, or null. */
    liveFavoriteOf(accountId, objectId, serviceNumberId) {
      return (
        [...of(favorites, accountId).values()].find(
          (f) => f.objectId === objectId && f.serviceNumberId === serviceNumberId && f.status === 'Enable',
        ) ?? null
      );
    },
    favoritePage(accountId, refreshTime, pageSize = 100) {
      return page([...of(favorites, accountId).values()], refreshTime, pageSize);
    },
  };
}
