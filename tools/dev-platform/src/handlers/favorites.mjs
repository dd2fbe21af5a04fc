// Favourite reads of the signed-in account: changes after refreshTime, one page at a time.

export const favoriteHandlers = {
  FavoriteList({ request }, { store, session }) {
    const page = store.accountData.favoritePage(session.accountId, request?.refreshTime, request?.pageSize ?? 100);
    const items = page.items
      .filter((item) => !request?.serviceNumberId || item.serviceNumberId === request.serviceNumberId)
      .map((item) => ({ ...item, contactInfo: store.crm.contactInfo(item.objectId) }));
    return { ...page, items, count: items.length, totalCount: items.length };
  },
};
