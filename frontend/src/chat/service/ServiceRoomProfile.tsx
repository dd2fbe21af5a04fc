// The customer profile in a service room's right panel: the room's customer, from the local
// customer data, with its favourite and VIP marks, its business cards, the customer's tasks and
// the room's mini-app tabs. "發消息" puts the keyboard into the room's composer.
import { useTranslation } from 'react-i18next';
import { CustomerAicardSection } from '@/aicard/ui/CustomerAicardSection';
import { CustomerProfilePanel } from '@/crm/ui/CustomerProfilePanel';
import { useMarkToggles, useProfileClient } from '@/crm/ui/customerMarks';
import { useProfilePexoTabs } from '@/pexo/chat/profileTabs';
import { CustomerTaskList } from '@/tasks/ui/CustomerTasks';
import { useTenantStore } from '@/tenant/tenantStore';
import { useRoomListStore } from '../stores/roomListStore';
import type { ChatRoom } from '../chatTypes';
import { focusRoomComposer } from '../windows/composerFocus';
import { useWindowPanelStore } from '../windows/panelStore';
import { activateWindow } from '../windows/windowActions';
import { customerData, customerIdOf } from './endFacts';

export function ServiceRoomProfile({ roomId }: { roomId: string }) {
  const { t } = useTranslation('chat');
  const room = useRoomListStore((state) => state.roomSnapshotsById[roomId]);
  const customerId = room ? customerIdOf(room) : null;
  const crm = customerId ? customerData() : null;
  if (!room || !crm || !customerId)
    return <p className="p-3 text-sm text-slate-500">{t('serviceWindow.noCustomer')}</p>;
  return <RoomCustomerProfile room={room} crm={crm} customerId={customerId} />;
}

function RoomCustomerProfile(props: {
  room: ChatRoom;
  crm: NonNullable<ReturnType<typeof customerData>>;
  customerId: string;
}) {
  const { crm, customerId, room } = props;
  const pexo = useProfilePexoTabs(room);
  const requestedTab = useWindowPanelStore((state) => state.requestedTab);
  const tenantId = useTenantStore((state) => state.context?.currentTenantId ?? null);
  const marks = useProfileClient(crm, customerId);
  const toggles = useMarkToggles(crm);
  const sendMessage = () => {
    void activateWindow(room.id).then(() => focusRoomComposer(room.id));
  };
  return (
    <CustomerProfilePanel
      crm={crm}
      customerId={customerId}
      client={marks.client}
      isFavorite={marks.favorite}
      onToggleFavorite={() => void toggles.toggleFavorite(marks.client, marks)}
      onToggleVip={() => void toggles.toggleVip(marks.client)}
      onSendMessage={sendMessage}
      miniAppTabs={pexo.tabs}
      // an open mini-app tab wins; else the tab the panel was opened at
      requestedTab={pexo.requested !== 'details' ? pexo.requested : (requestedTab ?? 'details')}
      tasks={<CustomerTaskList roomId={room.id} customerId={customerId} />}
      businessCards={({ accountId }) => (
        <CustomerAicardSection
          accountId={accountId}
          tenantId={tenantId}
          customerId={customerId}
          chatRoomId={room.id}
          loadDetail={() => crm.getCustomerDetailById(customerId, {})}
        />
      )}
    />
  );
}
