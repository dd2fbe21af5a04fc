// The customer profile in a service room's right panel: the room's customer, from the local
// customer data, with the customer's tasks and the room's mini-app tabs.
import { useTranslation } from 'react-i18next';
import { CustomerProfilePanel } from '@/crm/ui/CustomerProfilePanel';
import { useProfilePexoTabs } from '@/pexo/chat/profileTabs';
import { CustomerTaskList } from '@/tasks/ui/CustomerTasks';
import { useChatStore } from '../chatStore';
import type { ChatRoom } from '../chatTypes';
import { useWindowPanelStore } from '../windows/panelStore';
import { customerData, customerIdOf } from './endFacts';

export function ServiceRoomProfile({ roomId }: { roomId: string }) {
  const { t } = useTranslation('chat');
  const room = useChatStore((state) => state.roomSnapshotsById[roomId]);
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
  const pexo = useProfilePexoTabs(props.room);
  const requestedTab = useWindowPanelStore((state) => state.requestedTab);
  return (
    <CustomerProfilePanel
      crm={props.crm}
      customerId={props.customerId}
      miniAppTabs={pexo.tabs}
      // an open mini-app tab wins; else the tab the panel was opened at
      requestedTab={pexo.requested !== 'details' ? pexo.requested : (requestedTab ?? 'details')}
      tasks={<CustomerTaskList roomId={props.room.id} customerId={props.customerId} />}
    />
  );
}
