// The sample mini-app every frame host knows: the customer card of the "demo-tenant".
import { pexoItemFromServer, type PexoItem } from './pexoItem';

export const CUSTOMER_CARD_ID = 'pexo-customer-card';
export const CUSTOMER_CARD_KEY = 'pexo.customer.card';
export const CUSTOMER_CARD_PATH = '/pexo/customer-card.html';

export interface KnownPexo extends PexoItem {
  pexoKey?: string;
  userType?: string;
  applyType?: string;
  displayLocations?: string[];
}

function customerCard(): KnownPexo {
  const item = pexoItemFromServer({
    id: CUSTOMER_CARD_ID,
    name: '客户名片',
    displayName: '客户名片 (Pexo)',
    endPointUrl: CUSTOMER_CARD_PATH,
    displayType: 'Embed',
    displayLocation: 'ChatRoomExt',
    supportDevice: 'Desktop',
    tenantId: 'demo-tenant',
  });
  if (!item) throw new Error('demo entry without id');
  return {
    ...item,
    applyType: 'Embed',
    displayLocations: ['Contact'],
    userType: 'employee',
    pexoKey: CUSTOMER_CARD_KEY,
    unreadNumber: 2,
    showDot: true,
  };
}

export const DEMO_PEXO_ITEMS: readonly KnownPexo[] = [customerCard()];

/** The known list of a frame host: the demo entries, then the given list, then the item itself. */
export function knownPexoList(given: readonly KnownPexo[], own: KnownPexo): KnownPexo[] {
  const byId = new Map<string, KnownPexo>();
  for (const entry of [...DEMO_PEXO_ITEMS, ...given, own]) {
    byId.set(entry.id, entry);
  }
  return [...byId.values()];
}
