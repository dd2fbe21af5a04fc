// The favourites stream against the dev platform: rows from the pages, a stalled server that
// keeps the old cursor, and removals marking the row deleted.
import { beforeEach, describe, expect, it } from 'vitest';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { platformPage } from '@/realtime/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { syncCrmData } from './crmJobs';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const KEY = 'crm.favorite.refreshTime.tenant-demo.sn-demo-boss.acc-demo-owner';
const rows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-demo-owner');
const favorite = (objectId: string, remove = false) =>
  control(platform, 'favorite', 'POST', {
    accountId: 'acc-demo-owner',
    objectId,
    serviceNumberId: 'sn-demo-boss',
    remove,
  });

beforeEach(async () => {
  platform = devPlatform();
  shell = await platformPage(platform);
  await signInWithOtp();
  await control(platform, 'requests', 'DELETE');
}, 30000);

describe('favourites stream', () => {
  it('writes enabled favourites, marks removed ones deleted and stores the cursor', async () => {
    await favorite('c1');
    await favorite('c2');
    await syncCrmData();
    expect(
      rows(
        "SELECT client_id, deleted, type FROM client_favorites WHERE client_id IN ('c1', 'c2') ORDER BY client_id",
      ),
    ).toEqual([
      { client_id: 'c1', deleted: 0, type: 'Contact' },
      { client_id: 'c2', deleted: 0, type: 'Contact' },
    ]);
    const [cursor] = rows(`SELECT value FROM user_config WHERE key = '${KEY}'`);
    await favorite('c1', true);
    await syncCrmData();
    const asked = (await requestsOf(platform, 'FavoriteList')).at(-1)!;
    expect(asked.variables?.request).toMatchObject({
      refreshTime: Number(cursor.value),
      serviceNumberId: 'sn-demo-boss',
    });
    expect(rows("SELECT deleted FROM client_favorites WHERE client_id = 'c1'")).toEqual([
      { deleted: 1 },
    ]);
  });

  it.each(['stall', 'endless'])(
    'keeps the old cursor when the server answers "%s"',
    async (kind) => {
      await favorite(`k-${kind}`);
      await syncCrmData();
      const before = rows(`SELECT value FROM user_config WHERE key = '${KEY}'`);
      await favorite(`k2-${kind}`);
      await control(platform, 'failures', 'POST', { kind, operationName: 'FavoriteList' });
      await syncCrmData();
      expect(rows(`SELECT value FROM user_config WHERE key = '${KEY}'`)).toEqual(before);
      const pages = await requestsOf(platform, 'FavoriteList');
      expect(pages.length).toBe(kind === 'stall' ? 2 : 101);
    },
  );
});
