// Wires global search into the application: the `search` namespace (the history), and the
// customer feature's client search and room opening.
import { dataClient } from '@/api/dataClient';
import { openCustomerChatRoom } from '@/crm/chatSeam';
import { registerSearchNamespace } from './searchHistory';
import { registerCustomerOpener } from './searchNavigation';
import { registerCustomerSearch } from './searchSources';

let installed = false;

const crm = () => dataClient.crm;

export function installSearch(): void {
  if (installed) return;
  installed = true;
  registerSearchNamespace();
  registerCustomerSearch(async (text) =>
    (await crm().searchClients(text)).map((client) => ({
      id: client.id,
      name: client.name,
      alias: client.alias ?? undefined,
      avatar: client.avatar ?? undefined,
      chatRoomId: client.chatRoomId ?? undefined,
    })),
  );
  registerCustomerOpener(({ customerId, chatRoomId, showInMessages }) =>
    openCustomerChatRoom({
      customerId,
      chatRoomId,
      loadDetail: () => crm().getCustomerDetailById(customerId, {}),
      showInMessages,
    }),
  );
}
