// The favourite reads of the server client.
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';

export interface ServerFavorite {
  id?: string | null;
  accountId?: string | null;
  objectId?: string | null;
  serviceNumberId?: string | null;
  tenantId?: string | null;
  type?: string | null;
  status?: string | null;
  channel?: string | null;
  createTime?: number | null;
  updateTime?: number | null;
  contactInfo?: Record<string, unknown> | null;
}

export interface FavoritePage {
  items?: Array<ServerFavorite | null> | null;
  hasNextPage?: boolean | null;
  refreshTime?: number | null;
}

export const FAVORITE_LIST_FAILED = '取得收藏列表失敗';
export const FAVORITE_PAGE_SIZE = 100;

export function listFavorites(request: {
  serviceNumberId: string;
  refreshTime: number;
}): Promise<FavoritePage> {
  return callOperation<FavoritePage>(
    operationCatalogue.customers.favoriteList,
    { request: { ...request, type: 'Contact', pageIndex: 0, pageSize: FAVORITE_PAGE_SIZE } },
    { fallbackText: FAVORITE_LIST_FAILED },
  );
}
