// Notices an account missed while it had no connected socket, paged by createTime
// (OfflineMessageList) and removed up to a time (OfflineMessageClean).

export const DEFAULT_OFFLINE_PAGE_SIZE = 100;

export function createOfflineQueue({ now = Date.now } = {}) {
  /** online id -> items { id, key, sequence, createTime, data } */
  const byKey = new Map();
  let pageSize = DEFAULT_OFFLINE_PAGE_SIZE;
  let nextId = 1;
  let lastTime = 0;

  const itemsOf = (key) => {
    if (!byKey.has(key)) byKey.set(key, []);
    return byKey.get(key);
  };
  // strictly increasing, so a page's last createTime is a cursor that never splits a tie
  const stamp = () => {
    lastTime = Math.max(now(), lastTime + 1);
    return lastTime;
  };

  return {
    get pageSize() {
      return pageSize;
    },
    setPageSize(size) {
      const value = Number(size);
      if (!Number.isInteger(value) || value < 1) throw new Error(`bad page size: ${size}`);
      pageSize = value;
    },
    /** Queues a pushed payload (object or text) as the platform stores it: its JSON text under data. */
    add(key, payload) {
      const data = typeof payload === 'string' ? payload : JSON.stringify(payload);
      const sequence = typeof payload === 'object' && typeof payload?.sequence === 'number' ? payload.sequence : 0;
      const item = { id: `offline-${nextId++}`, key, sequence, createTime: stamp(), data };
      itemsOf(key).push(item);
      return item;
    },
    /** Stores items exactly as given (tests seed repeats, ties and unparsable data this way). */
    seed(key, items) {
      for (const item of items) {
        if (typeof item.createTime === 'number') lastTime = Math.max(lastTime, item.createTime);
        itemsOf(key).push({ key, ...item });
      }
    },
    items(key) {
      return [...(byKey.get(key) ?? [])];
    },
    list(key, refreshTime = 0) {
      const after = Number(refreshTime) || 0;
      const waiting = (byKey.get(key) ?? [])
        .filter((item) => (item.createTime ?? 0) > after)
        .sort((a, b) => (a.createTime ?? 0) - (b.createTime ?? 0));
      // a page never splits items of one createTime: the next page starts after the last one
      let end = Math.min(pageSize, waiting.length);
      while (end < waiting.length && end > 0 && waiting[end].createTime === waiting[end - 1].createTime) end += 1;
      const items = waiting.slice(0, end);
      const last = items.length ? Math.max(...items.map((item) => item.createTime ?? 0)) : after;
      return {
        count: items.length,
        hasNextPage: waiting.length > items.length,
        lastSequence: items.length ? (items[items.length - 1].sequence ?? 0) : 0,
        items,
        refreshTime: last,
      };
    },
    clean(key, refreshTime) {
      const upTo = Number(refreshTime) || 0;
      const kept = (byKey.get(key) ?? []).filter((item) => (item.createTime ?? 0) > upTo);
      byKey.set(key, kept);
      return true;
    },
  };
}
