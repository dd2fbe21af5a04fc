import { beforeEach, describe, expect, it } from 'vitest';
import { subscribeClientChanges } from '@/crm/clientChanges';
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import { PushDispatcher } from '@/realtime/pushDispatcher';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { subscribeCustomerPushes } from './customerPushes';

let shell: FakeShell;
beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  await getDbClient('acc-1');
});

const favorite = (event: string, clientId: string): SocketEnvelope => ({
  name: 'Lumo.Notice',
  code: 'Favorite',
  event,
  content: { objectId: clientId, ownerId: 'acc-1', serviceNumberId: 'sn-1', createTime: 5 },
});

describe('favourite notices', () => {
  it('writes the notices that arrive together and tells the customer views once per turn', async () => {
    const pushes = new PushDispatcher();
    subscribeCustomerPushes(pushes, {
      db: async () => getAccountDb('acc-1'),
      scope: () => ({ userId: 'acc-1', serviceNumberId: 'sn-1' }),
    });
    const listener = (envelope: SocketEnvelope) => pushes.dispatch(envelope);
    let told = 0;
    const stop = subscribeClientChanges(() => (told += 1));
    try {
      await Promise.all(['c1', 'c2', 'c3'].map((id) => listener(favorite('Add', id))));
      expect(told).toBe(1);
      await listener(favorite('Remove', 'c2'));
      // a notice that writes nothing tells nobody
      await listener(favorite('Unknown', 'c3'));
      expect(told).toBe(2);
    } finally {
      stop();
    }
    const rows = shell.database!.raw(
      'SELECT client_id FROM client_favorites ORDER BY client_id',
      [],
      'lumo-acc-1',
    );
    expect(rows).toEqual([{ client_id: 'c1' }, { client_id: 'c3' }]);
  });
});
