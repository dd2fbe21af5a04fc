// The customer directory against the dev platform: the full refresh and its reset rule, the
// category lists and search, the label limits and the tag cloud, the LINE group refresh, the
// server-first writes and the favourite and VIP pushes.
import { beforeEach, describe, expect, it } from 'vitest';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { useAuthStore } from '@/auth/authStore';
import { getDbClient } from '@/db/dbLayer';
import { platformPage } from '@/realtime/testSupport';
import { PushDispatcher } from '@/realtime/pushDispatcher';
import { subscribeCustomerPushes } from './customerPushes';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { refreshCrm, syncCrmData } from '@/sync/crmJobs';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { createCrmRepository, type CrmRepository } from './crmNamespace';
import { GRAM_CANDIDATES, likePattern } from './clientSearch';
import { LABEL_PALETTE } from './crmValues';
import { createRemoteCrmClient } from './remoteCrm';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
let crm: CrmRepository;
const SN = 'sn-demo-boss';
const TENANT = 'tenant-demo';
const rows = (sql: string, account = 'acc-demo-owner') =>
  shell.database!.raw(sql, [], `lumo-${account}`);
const run = async (sql: string, params: unknown[] = []) =>
  (await getDbClient()).execute(sql, params);
const ids = (items: Array<{ id: string }>) => items.map((item) => item.id);
const clearLog = () => control(platform, 'requests', 'DELETE');
const fail = (operationName: string, kind: string, extra: object = {}) =>
  control(platform, 'failures', 'POST', { kind, operationName, ...extra });

beforeEach(async () => {
  platform = devPlatform();
  await control(platform, 'crm/reseed', 'POST');
  shell = await platformPage(platform);
  await signInWithOtp();
  crm = createCrmRepository({ dataMode: 'real' });
  await clearLog();
}, 30000);

describe('full refresh', () => {
  it('fills clients, labels, VIP, the 24-hour and 7-day flags and the favourites', async () => {
    await refreshCrm();
    expect(rows(`SELECT COUNT(*) AS n FROM clients WHERE service_number_id = '${SN}'`)).toEqual([
      { n: 120 },
    ]);
    expect(
      rows(
        'SELECT SUM(is_vip) AS vip, SUM(manually_marked) AS marked, SUM(is_following_only) AS recent, ' +
          'COUNT(last_incoming_at) AS active FROM clients',
      ),
    ).toEqual([{ vip: 6, marked: 6, recent: 10, active: 30 }]);
    expect(rows('SELECT COUNT(*) AS n FROM labels')).toEqual([{ n: 4 }]);
    expect(
      rows("SELECT COUNT(*) AS n FROM vip_contacts WHERE label_id = 'label-vip-demo'"),
    ).toEqual([{ n: 6 }]);
    expect(rows('SELECT COUNT(*) AS n FROM client_favorites WHERE deleted = 0')).toEqual([
      { n: 8 },
    ]);
    // a favourite's contact is marked favourite with its favourite id
    expect(rows("SELECT is_favorite, favorite_item FROM contacts WHERE id = 'cust-050'")).toEqual([
      { is_favorite: 1, favorite_item: `fav-${SN}-cust-050` },
    ]);
  });

  it('empties the service number only when every list was read to its end', async () => {
    const stale = () => rows("SELECT id FROM clients WHERE id = 'stale-client'");
    const insertStale = () =>
      run(
        'INSERT INTO clients (id, name, service_number_id, joined_at, last_interaction) VALUES (?, ?, ?, 1, 1)',
        ['stale-client', '舊客戶', SN],
      );
    await insertStale();
    await fail('LabelObjectList', 'endless');
    await refreshCrm({ remote: createRemoteCrmClient({ pageCap: 3 }) });
    expect(stale()).toHaveLength(1);
    expect(rows('SELECT COUNT(*) AS n FROM clients')).toEqual([{ n: 121 }]);
    expect(await requestsOf(platform, 'LabelObjectList')).toHaveLength(3);
    await control(platform, 'failures', 'DELETE');
    await refreshCrm();
    expect(stale()).toEqual([]);
  });
});

describe('incremental streams', () => {
  const cursor = (key: string) =>
    Number(rows(`SELECT value FROM user_config WHERE key = '${key}'`)[0]?.value ?? 0);
  const scoped = (kind: string) => `crm.${kind}.refreshTime.${TENANT}.${SN}`;

  it('pages each stream from its cursor and applies deletions', async () => {
    await refreshCrm();
    await syncCrmData();
    const labelCursor = cursor(scoped('labelCatalog'));
    expect(labelCursor).toBeGreaterThan(0);
    expect(cursor(scoped('labelBinding'))).toBeGreaterThan(0);
    expect(cursor(scoped('vip'))).toBeGreaterThan(0);
    // changes made by another client
    const other = createRemoteCrmClient();
    await other.createLabel({ name: '別處新增', serviceNumberId: SN });
    await other.deleteLabel('label-prospect');
    await other.unbindVipContact('cust-040', SN);
    await clearLog();
    await syncCrmData();
    const [asked] = await requestsOf(platform, 'LabelList');
    expect(asked!.variables?.request).toMatchObject({ refreshTime: labelCursor });
    expect(rows("SELECT name FROM labels WHERE name = '別處新增'")).toHaveLength(1);
    expect(
      rows("SELECT COUNT(*) AS n FROM contact_labels WHERE label_id = 'label-prospect'"),
    ).toEqual([{ n: 0 }]);
    expect(rows("SELECT is_vip, manually_marked FROM clients WHERE id = 'cust-040'")).toEqual([
      { is_vip: 0, manually_marked: 0 },
    ]);
    expect(rows("SELECT deleted FROM vip_contacts WHERE client_id = 'cust-040'")).toEqual([
      { deleted: 1 },
    ]);
  });
});

describe('category lists and search', () => {
  beforeEach(async () => {
    await refreshCrm();
  });

  it('lists this user’s favourites newest first, and the active window to the millisecond', async () => {
    const favorites = await crm.listFavoriteClients();
    expect(ids(favorites.items)).toEqual([
      'cust-054',
      'cust-053',
      'cust-052',
      'cust-051',
      'cust-050',
      'cust-hostile',
      'contact-room-svc-active-04',
      'contact-room-svc-active-01',
    ]);
    expect(favorites.totalCount).toBe(8);
    expect(favorites.items[0]!.favorites.map((f) => f.userId)).toEqual(['acc-demo-owner']);

    const now = 1_900_000_000_000;
    const fixed = createCrmRepository({ dataMode: 'real' }, { now: () => now });
    await run('UPDATE clients SET last_incoming_at = NULL');
    await run("UPDATE clients SET last_incoming_at = ? WHERE id = 'cust-080'", [now - 604800000]);
    await run("UPDATE clients SET last_incoming_at = ? WHERE id = 'cust-081'", [now - 604800001]);
    expect(ids((await fixed.listActiveClients()).items)).toEqual(['cust-080']);
  });

  it('orders VIP by last incoming and new customers by join time', async () => {
    const vip = await crm.listVipClients();
    expect(vip.items.every((client) => client.isVIP)).toBe(true);
    const recent = await crm.listRecentClients();
    expect(recent.items).toHaveLength(10);
    const joined = recent.items.map((client) => client.joinedAt!);
    expect([...joined].sort((a, b) => b - a)).toEqual(joined);
  });

  it.each([
    ['alias', '阿明', ['cust-070']],
    ['company', '大公司', ['cust-071']],
    ['a literal %', '%', ['cust-percent']],
    ['a literal _', '_', ['cust-underscore']],
    ['a literal \\', '\\', ['cust-072']],
    ['a Latin name in another case', 'OLD friend', ['cust-072']],
    ['blank text', '   ', []],
    ['an independent LINE group contact', '群組獨立', []],
  ])('searches by %s', async (_case, keyword, expected) => {
    await run("UPDATE clients SET alias = '老客戶阿明' WHERE id = 'cust-070'");
    await run("UPDATE customers SET company = '大公司有限' WHERE id = 'cust-071'");
    await run("UPDATE clients SET alias = 'an old Friend \\ 2' WHERE id = 'cust-072'");
    await crm.refreshLineGroupContacts({ serviceNumberId: SN, lineGroupId: 'room-line-group-crm' });
    expect(ids(await crm.searchClients(keyword))).toEqual(expected);
  });

  it.each([
    [
      'a rename',
      "UPDATE clients SET name = '改名之後的客戶' WHERE id = 'gram-a'",
      '改名之後',
      '原本的名字',
    ],
    [
      'a replaced row',
      "INSERT OR REPLACE INTO clients (id, name, service_number_id, joined_at, last_interaction) VALUES ('gram-a', '換掉之後的客戶', ?, 1, 1)",
      '換掉之後',
      '原本的名字',
    ],
    [
      'a new alias',
      "UPDATE clients SET alias = '後來的別名' WHERE id = 'gram-a'",
      '來的別',
      '不存在的',
    ],
    [
      'a new company',
      "UPDATE customers SET company = '新的公司名' WHERE id = 'gram-a'",
      '的公司',
      '原本公司',
    ],
    ['a deletion', "DELETE FROM clients WHERE id = 'gram-a'", null, '原本的名字'],
  ])('finds a customer by its current texts after %s', async (_case, write, now, gone) => {
    await run(
      "INSERT INTO clients (id, name, service_number_id, joined_at, last_interaction) VALUES ('gram-a', '原本的名字', ?, 1, 1)",
      [SN],
    );
    await run(
      "INSERT INTO customers (id, name, company) VALUES ('gram-a', '原本的名字', '原本公司')",
    );
    expect(ids(await crm.searchClients('原本的名字'))).toEqual(['gram-a']);
    await run(write, write.includes('?') ? [SN] : []);
    if (now) expect(ids(await crm.searchClients(now))).toEqual(['gram-a']);
    expect(ids(await crm.searchClients(gone))).toEqual([]);
  });

  it('compares every name when each piece of the keyword is that common', async () => {
    await run(
      'INSERT INTO clients (id, name, service_number_id, joined_at, last_interaction) ' +
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT 'common-' || i, '常見的名字 ' || i, ?, 1, 1 FROM n",
      [GRAM_CANDIDATES, SN],
    );
    expect(await crm.searchClients('常見的名字')).toHaveLength(GRAM_CANDIDATES);
    expect(ids(await crm.searchClients('的名字 17'))).toEqual(
      expect.arrayContaining(['common-17', 'common-170', 'common-1700']),
    );
  });

  it('gives a found customer its own favourites and no one else’s', async () => {
    await run("UPDATE clients SET alias = '搜尋收藏甲' WHERE id = 'cust-054'");
    await run("UPDATE clients SET alias = '搜尋收藏乙' WHERE id = 'cust-070'");
    await run(
      'INSERT INTO client_favorites (favorite_id, user_id, service_number_id, client_id, created_at) VALUES (?, ?, ?, ?, 1)',
      ['fav-other-user', 'acc-someone-else', SN, 'cust-054'],
    );
    const found = await crm.searchClients('搜尋收藏');
    expect(found.map((client) => [client.id, client.favorites.map((f) => f.userId)])).toEqual(
      expect.arrayContaining([
        ['cust-054', ['acc-demo-owner']],
        ['cust-070', []],
      ]),
    );
    expect(found).toHaveLength(2);
  });

  it('escapes the LIKE wildcards and the escape character', () => {
    expect(likePattern('50%_a\\b')).toBe('%50\\%\\_a\\\\b%');
  });
});

describe('labels', () => {
  beforeEach(async () => {
    await refreshCrm();
  });

  const addLocalLabels = async (count: number) => {
    for (let i = 0; i < count; i += 1) {
      await run(
        'INSERT INTO labels (id, name, tenant_id, service_number_id, status) VALUES (?, ?, ?, ?, ?)',
        [`local-${i}`, `本地 ${i}`, TENANT, SN, i % 2 ? null : 'Enable'],
      );
    }
  };

  it.each([
    ['a 51st label', async () => addLocalLabels(46), '第五十一個'],
    [
      'a name that differs only in case and blanks',
      async () =>
        addLocalLabels(0).then(() =>
          run("UPDATE labels SET name = 'VIP' WHERE id = 'label-follow'"),
        ),
      ' vip ',
    ],
    ['a blank name', async () => undefined, '   '],
  ])('refuses %s without a request', async (_case, arrange, name) => {
    await arrange();
    expect(await crm.createLabel({ name })).toBeNull();
    expect(await requestsOf(platform, 'CreateLabel')).toEqual([]);
  });

  it('creates a label under the limit and binds it', async () => {
    await addLocalLabels(45);
    const label = await crm.createLabel({ name: ' 新標籤 ' });
    expect(label?.name).toBe('新標籤');
    expect(await crm.addLabelsToCustomer({ contactId: 'cust-090', labelIds: [label!.id] })).toBe(
      true,
    );
    expect(
      rows(
        `SELECT status FROM contact_labels WHERE label_id = '${label!.id}' AND contact_id = 'cust-090'`,
      ),
    ).toEqual([{ status: 'Enable' }]);
  });

  it('refuses a binding to a label that has 100 customers, without a request', async () => {
    for (let i = 0; i < 100; i += 1) {
      await run(
        'INSERT INTO contact_labels (label_id, contact_id, tenant_id, service_number_id, status) VALUES (?, ?, ?, ?, NULL)',
        ['label-follow', `c-${i}`, TENANT, SN],
      );
    }
    expect(await crm.getLabelUsageCount('label-follow')).toBe(100);
    expect(
      await crm.addLabelsToCustomer({ contactId: 'cust-090', labelIds: ['label-follow'] }),
    ).toBe(false);
    expect(await requestsOf(platform, 'AddObjectToLabel')).toEqual([]);
  });

  it('drops a deleted label’s bindings', async () => {
    expect(await crm.deleteLabel({ labelId: 'label-important' })).toBe(true);
    expect(
      rows("SELECT COUNT(*) AS n FROM contact_labels WHERE label_id = 'label-important'"),
    ).toEqual([{ n: 0 }]);
    // the label stream brings the same deletion to a second copy of the tables
    await run(
      "INSERT INTO labels (id, name, tenant_id, service_number_id) VALUES ('label-important', 'x', ?, ?)",
      [TENANT, SN],
    );
    await run(
      "INSERT INTO contact_labels (label_id, contact_id, tenant_id, service_number_id) VALUES ('label-important', 'cust-001', ?, ?)",
      [TENANT, SN],
    );
    await crm.listTagCloudSnapshotWithSync();
    expect(
      rows("SELECT COUNT(*) AS n FROM contact_labels WHERE label_id = 'label-important'"),
    ).toEqual([{ n: 0 }]);
  });

  it('orders the tag cloud by customers then name, with usable colours only', async () => {
    const cloud = await crm.listTagCloudSnapshot();
    expect(cloud.tags.map((tag) => [tag.name, tag.customerIds.length])).toEqual([
      ['重要', 4],
      ['潛在客戶', 3],
      ['回購', 1],
      ['待追蹤', 0],
    ]);
    const colour = Object.fromEntries(cloud.tags.map((tag) => [tag.name, tag.color]));
    expect(colour['重要']).toBe('#e53935');
    expect(LABEL_PALETTE).toContain(colour['回購']);
    expect(LABEL_PALETTE).toContain(colour['潛在客戶']);
    // seven contacts carry a label; one of them (cust-015) is not a listed customer
    expect(cloud.untaggedCustomers).toHaveLength(120 - 6);
    expect(cloud.untaggedCustomers.map((c) => c.id)).not.toContain('cust-hostile');
  });

  it('falls back to the local cloud when the label sync fails', async () => {
    await fail('LabelList', 'refusal');
    const cloud = await crm.listTagCloudSnapshotWithSync();
    expect(cloud.tags).toHaveLength(4);
  });
});

describe('LINE group contacts', () => {
  const group = { serviceNumberId: SN, lineGroupId: 'room-line-group-crm' };
  const asked = async () =>
    (await requestsOf(platform, 'LineGroupContactList')).map(
      (entry) => (entry.variables?.request as { refreshTime: number }).refreshTime,
    );

  it('refreshes from 0 in two pages, and again from 0 once the group is empty locally', async () => {
    const listed = await crm.refreshLineGroupContacts(group);
    expect(listed).toHaveLength(60);
    const first = await asked();
    expect(first).toHaveLength(2);
    expect(first[0]).toBe(0);
    await crm.refreshLineGroupContacts(group);
    expect((await asked())[2]).toBeGreaterThan(0);
    await run('DELETE FROM line_group_contact_relations');
    await clearLog();
    expect(await crm.refreshLineGroupContacts(group)).toHaveLength(60);
    expect((await asked())[0]).toBe(0);
  });

  it('stops a stalled refresh after its page and throws the refusal text', async () => {
    await fail('LineGroupContactList', 'stall', { times: 1 });
    await crm.refreshLineGroupContacts(group);
    expect(await asked()).toHaveLength(1);
    await fail('LineGroupContactList', 'refusal', { msg: '' });
    await expect(crm.refreshLineGroupContacts(group)).rejects.toThrow('獲取群組外部客戶列表失敗');
  });
});

describe('server-first writes', () => {
  it('stores the live favourite when the server says it already exists', async () => {
    const favorite = await crm.addFavoriteClient('cust-050');
    expect(favorite.favoriteId).toBe(`fav-${SN}-cust-050`);
    expect(
      rows("SELECT favorite_id, deleted FROM client_favorites WHERE client_id = 'cust-050'"),
    ).toEqual([{ favorite_id: `fav-${SN}-cust-050`, deleted: 0 }]);
    expect(await requestsOf(platform, 'FavoriteList')).toHaveLength(1);
  });

  it.each([
    ['the given id', { favoriteId: `fav-${SN}-cust-051` }, false, 0],
    ['the local favourite id', {}, true, 0],
    ['the full list, found by room id', { roomId: 'room-svc-active-04' }, false, 1],
  ])('removes a favourite by %s', async (_case, options, stored, listReads) => {
    const clientId = 'roomId' in options ? 'contact-room-svc-active-04' : 'cust-051';
    if (stored) {
      await run(
        'INSERT INTO client_favorites (favorite_id, user_id, service_number_id, client_id, created_at) VALUES (?, ?, ?, ?, 1)',
        [`fav-${SN}-${clientId}`, 'acc-demo-owner', SN, clientId],
      );
    }
    await expect(crm.removeFavoriteClient(clientId, options)).resolves.toBe(true);
    const [removed] = await requestsOf(platform, 'RemoveFavorite');
    expect(removed!.variables).toEqual({ removeFavoriteId: `fav-${SN}-${clientId}` });
    expect(await requestsOf(platform, 'FavoriteList')).toHaveLength(listReads);
  });

  it.each([
    ['the server’s text', {}, '客戶不存在', 'nobody'],
    ['the fallback text', { kind: 'refusal', msg: '  ' }, '設置 VIP 失敗', 'cust-090'],
  ])('refuses a VIP mark with %s', async (_case, failure, text, clientId) => {
    if ('kind' in failure) await fail('VipBindLabelObject', 'refusal', { msg: failure.msg });
    await expect(crm.bindVipClient(clientId)).rejects.toThrow(text);
    expect(rows(`SELECT COUNT(*) AS n FROM vip_contacts WHERE client_id = '${clientId}'`)).toEqual([
      { n: 0 },
    ]);
  });

  it('writes the remark to the customer, client, contact and rooms', async () => {
    await refreshCrm();
    await run(
      "INSERT INTO chat_rooms (id, name, status, room_type, customer_id) VALUES ('room-svc-active-02', '服務客戶 02', 'serving', 'SERVICES', 'contact-room-svc-active-02')",
    );
    expect(
      await crm.updateTenantContact({ id: 'contact-room-svc-active-02', alias: '新備註' }),
    ).toBe(true);
    expect(
      rows(
        'SELECT cu.remark_name, cl.alias, ct.alias AS contact_alias, r.name FROM customers cu, clients cl, contacts ct, chat_rooms r ' +
          "WHERE cu.id = 'contact-room-svc-active-02' AND cl.id = cu.id AND ct.id = cu.id AND r.id = 'room-svc-active-02'",
      ),
    ).toEqual([
      { remark_name: '新備註', alias: '新備註', contact_alias: '新備註', name: '新備註' },
    ]);
    const [sent] = await requestsOf(platform, 'UpdateTenantContact');
    expect(sent!.variables).toEqual({
      request: { id: 'contact-room-svc-active-02', alias: '新備註' },
    });
  });
});

describe('favourite and VIP pushes', () => {
  const notice = (code: string, event: string, content: unknown) =>
    ({ name: 'Lumo.Notice', code, event, content }) as SocketEnvelope;
  const listener = () => {
    const pushes = new PushDispatcher();
    subscribeCustomerPushes(pushes, {
      db: () => getDbClient(),
      scope: () => ({ userId: useAuthStore.getState().user?.id ?? null, serviceNumberId: SN }),
    });
    return (envelope: SocketEnvelope) => pushes.dispatch(envelope);
  };

  beforeEach(async () => {
    await refreshCrm();
  });

  it.each([
    ['an ordinary label', 'label-important', 0],
    ['the VIP label', 'label-vip-demo', 1],
  ])('a label object of %s sets is_vip to %s', async (_case, labelId, vip) => {
    await listener()(
      notice('LabelObject', 'Bind', {
        labelObject: { id: 'binding-x', objectId: 'cust-099', labelId, status: 'Enable' },
      }),
    );
    expect(rows("SELECT is_vip FROM clients WHERE id = 'cust-099'")).toEqual([{ is_vip: vip }]);
  });

  it('keeps the synced favourite id under a pushed "Add", so a later remove reads no list', async () => {
    await listener()(notice('Favorite', 'Add', { objectId: 'cust-050', createTime: 5 }));
    expect(
      rows("SELECT favorite_id, created_at FROM client_favorites WHERE client_id = 'cust-050'"),
    ).toEqual([{ favorite_id: `fav-${SN}-cust-050`, created_at: 5 }]);
    await clearLog();
    await crm.removeFavoriteClient('cust-050');
    expect(await requestsOf(platform, 'FavoriteList')).toEqual([]);
  });

  it('shows a second account on the same page its own favourites', async () => {
    expect(await crm.getCurrentUserId()).toBe('acc-demo-owner');
    useAuthStore.getState().clearSession();
    await signInWithOtp('912000111');
    await refreshCrm();
    expect(await crm.getCurrentUserId()).toBe('acc-demo-agent');
    expect(ids((await crm.listFavoriteClients()).items)).toEqual([
      'cust-063',
      'cust-062',
      'cust-061',
      'cust-060',
      'contact-room-svc-active-01',
    ]);
    expect(rows('SELECT COUNT(*) AS n FROM client_favorites', 'acc-demo-agent')).toEqual([
      { n: 5 },
    ]);
  });
});
