// The sample mini-apps every host knows, of the "demo-tenant": an outside CRM page, the bundled
// customer card and an assistant-bot popup.
import { pexoItemFromServer, type PexoItem } from './pexoItem';

export const CUSTOMER_CARD_ID = 'pexo-customer-card';
export const CUSTOMER_CARD_KEY = 'pexo.customer.card';
export const CUSTOMER_CARD_PATH = '/pexo/customer-card.html';
export const DEMO_CRM_KEY = 'pexo.demo.crm';
export const ASSISTANT_BOT_KEY = 'pexo.assistant.bot';

export interface KnownPexo extends PexoItem {
  pexoKey?: string;
  userType?: string;
  applyType?: string;
  displayLocations?: string[];
}

interface DemoEntry {
  server: Record<string, unknown>;
  known: Omit<KnownPexo, keyof PexoItem>;
}

function demoEntry({ server, known }: DemoEntry): KnownPexo {
  const item = pexoItemFromServer({ supportDevice: 'Desktop', tenantId: 'demo-tenant', ...server });
  if (!item) throw new Error('demo entry without id');
  return { ...item, ...known };
}

export const DEMO_PEXO_ITEMS: readonly KnownPexo[] = [
  demoEntry({
    server: {
      id: 'pexo-demo-crm',
      name: '外部 CRM',
      displayName: '外部 CRM (Pexo)',
      endPointUrl: 'https://crm.example.com/pexo/',
      displayType: 'Room',
      displayLocation: 'CustomerProfile',
    },
    known: { applyType: 'Room', userType: 'employee', pexoKey: DEMO_CRM_KEY },
  }),
  demoEntry({
    server: {
      id: CUSTOMER_CARD_ID,
      name: '客户名片',
      displayName: '客户名片 (Pexo)',
      endPointUrl: CUSTOMER_CARD_PATH,
      displayType: 'Embed',
      displayLocation: 'ChatRoomExt',
      unreadNumber: 2,
      showDot: true,
    },
    known: {
      applyType: 'Embed',
      displayLocations: ['Contact'],
      userType: 'employee',
      pexoKey: CUSTOMER_CARD_KEY,
    },
  }),
  demoEntry({
    server: {
      id: 'pexo-assistant-bot',
      name: '智能助理',
      displayName: '智能助理 (Pexo)',
      endPointUrl: 'https://bot.example.com/pexo/assistant',
      displayType: 'Popup',
      displayLocation: 'ChatRoomExt',
    },
    known: { applyType: 'Popup', userType: 'employee', pexoKey: ASSISTANT_BOT_KEY },
  }),
];

/** The known list of a frame host: the demo entries, then the given list, then the item itself. */
export function knownPexoList(given: readonly KnownPexo[], own: KnownPexo): KnownPexo[] {
  const byId = new Map<string, KnownPexo>();
  for (const entry of [...DEMO_PEXO_ITEMS, ...given, own]) {
    byId.set(entry.id, entry);
  }
  return [...byId.values()];
}
