// The customer profile in a service room's right panel: the room's customer, from the local
// customer data.
import { useTranslation } from 'react-i18next';
import { CustomerProfilePanel } from '@/crm/ui/CustomerProfilePanel';
import { useProfilePexoTabs } from '@/pexo/chat/profileTabs';
import { useChatStore } from '../chatStore';
import type { ChatRoom } from '../chatTypes';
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
  return (
    <CustomerProfilePanel
      crm={props.crm}
      customerId={props.customerId}
      miniAppTabs={pexo.tabs}
      requestedTab={pexo.requested}
    />
  );
}
