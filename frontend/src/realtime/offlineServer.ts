// The offline-queue reads of the server client.
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import type { OfflinePage, OfflineRequest } from './offlineReplay';

export const OFFLINE_LIST_FAILED = '離線消息列表取得失敗';
export const OFFLINE_CLEAN_FAILED = '離線消息清理失敗';

export function listOfflineMessages(request: OfflineRequest): Promise<OfflinePage> {
  return callOperation<OfflinePage>(
    operationCatalogue.accountLogin.offlineMessageList,
    { request },
    {
      fallbackText: OFFLINE_LIST_FAILED,
    },
  );
}

export async function cleanOfflineMessages(request: OfflineRequest): Promise<void> {
  const entry = operationCatalogue.accountLogin.offlineMessageClean;
  await callOperation<unknown>(entry, { request }, { fallbackText: OFFLINE_CLEAN_FAILED });
}
