// The channels tab's load: the tenant's channel states into the tenant store, failures with their
// text (the background loader of the rest of the client only logs them).
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import { normalizeChannelList, type PersonalTenantChannelList } from '../../channelList';
import { useTenantStore } from '../../tenantStore';

export const CHANNEL_LOAD_FAILED = '讀取渠道狀態失敗';

export async function loadChannelStates(tenantId: string): Promise<PersonalTenantChannelList> {
  const data = await callOperation<unknown>(
    operationCatalogue.channels.personalTenantChannelList,
    { request: { tenantId } },
    { fallbackText: CHANNEL_LOAD_FAILED },
  );
  const list = normalizeChannelList(data);
  useTenantStore.getState().setPersonalTenantChannelList(tenantId, list);
  return list;
}
