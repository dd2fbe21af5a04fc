// What the end dialog needs of a service room's customer: the service number's labels with their
// usage counts, the customer's own labels and notes, and the contact type of the profile. Read
// from the local customer data and read again when it changes.
import { useEffect, useState } from 'react';
import { dataClient } from '@/api/dataClient';
import type { CrmRepository } from '@/crm/crmNamespace';
import type { CrmLabel } from '@/crm/crmTypes';
import { createLogger } from '@/lib/logger';
import type { ChatRoom } from '../chatTypes';
import type { EndServiceFacts } from './EndServiceDialog';
import type { EndTag } from './serviceRules';

const log = createLogger('ChatService');

export const EMPTY_END_FACTS: EndServiceFacts = {
  labels: [],
  usage: {},
  customerTags: [],
  customerNote: '',
};

const tagOf = (label: CrmLabel): EndTag => ({
  id: label.id,
  name: label.name,
  ...(label.color ? { color: label.color } : {}),
});

/** The customer data of the data client; null (logged) when it is not installed. */
export function customerData(): CrmRepository | null {
  try {
    return dataClient.crm;
  } catch (error) {
    log.warn('customer data unavailable', { error: String(error) });
    return null;
  }
}

export const customerIdOf = (room: Pick<ChatRoom, 'customerId' | 'contactId'>) =>
  room.customerId || room.contactId || null;

export async function loadEndFacts(
  crm: CrmRepository,
  customerId: string,
  serviceNumberId: string | undefined,
): Promise<EndServiceFacts> {
  const scope = serviceNumberId ? { serviceNumberId } : undefined;
  const [labels, customerLabels, customer] = await Promise.all([
    crm.listAvailableLabels(scope),
    crm.listCustomerLabels(customerId, scope),
    crm.getCustomerById(customerId),
  ]);
  const counts = await Promise.all(labels.map((label) => crm.getLabelUsageCount(label.id, scope)));
  return {
    labels: labels.map(tagOf),
    usage: Object.fromEntries(labels.map((label, i) => [label.id, counts[i] ?? 0])),
    customerTags: customerLabels.map(tagOf),
    customerNote: customer?.notes ?? '',
    ...(customer?.contactType ? { profileContactType: customer.contactType } : {}),
  };
}

/** The end dialog's facts for a room's customer; empty until read, and without a customer. */
export function useEndFacts(room: ChatRoom, active: boolean): EndServiceFacts {
  const customerId = customerIdOf(room);
  const serviceNumberId = room.serviceNumberId;
  const [facts, setFacts] = useState<EndServiceFacts>(EMPTY_END_FACTS);
  useEffect(() => {
    const crm = active && customerId ? customerData() : null;
    if (!crm || !customerId) {
      setFacts(EMPTY_END_FACTS);
      return undefined;
    }
    let live = true;
    const read = () =>
      loadEndFacts(crm, customerId, serviceNumberId).then(
        (next) => live && setFacts(next),
        (error: unknown) => log.warn('customer facts did not load', { error: String(error) }),
      );
    void read();
    const stop = crm.subscribeClientChanges(() => void read());
    return () => {
      live = false;
      stop();
    };
  }, [active, customerId, serviceNumberId]);
  return facts;
}
