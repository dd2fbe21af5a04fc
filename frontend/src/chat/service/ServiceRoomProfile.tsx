// The customer profile in a service room's right panel: the room's customer, from the local
// customer data, with the customer's tasks.
import { useTranslation } from 'react-i18next';
import { CustomerProfilePanel } from '@/crm/ui/CustomerProfilePanel';
import { CustomerTasks } from '@/crm/ui/CustomerTasks';
import { useChatStore } from '../chatStore';
import { customerData, customerIdOf } from './endFacts';

export function ServiceRoomProfile({ roomId }: { roomId: string }) {
  const { t } = useTranslation('chat');
  const room = useChatStore((state) => state.roomSnapshotsById[roomId]);
  const customerId = room ? customerIdOf(room) : null;
  const crm = customerId ? customerData() : null;
  if (!crm || !customerId)
    return <p className="p-3 text-sm text-slate-500">{t('serviceWindow.noCustomer')}</p>;
  return (
    <CustomerProfilePanel
      crm={crm}
      customerId={customerId}
      tasks={<CustomerTasks customerId={customerId} />}
    />
  );
}
