// The customer directory in the real application: the demo secretary signed in, 100,000 customers
// of the service number written straight into the account database (10 % of them the
// secretary's favourites, 5 % VIP, 50 labels of 100 customers each), then the customers view
// opened on its favourites tab; that list scrolled to its end and back; a name typed into the
// global search until its customer result is painted. In the same web view the floors: one
// indexed `db_query` of the same favourites painted as plain rows and scrolled the same way, and
// the bare LIKE query of the same name; the tag cloud of the label tab beside its own statements
// answered through db_query. Prints
//   RESULT directory first=<ms> p95=<ms> long=<frames over 50 ms> frames=<n> rss=<KiB growth>
//   RESULT plain first=<ms> p95=<ms> long=<n> frames=<n> rss=<KiB growth>
//   RESULT search typed=<ms> like=<ms>
//   RESULT tags cloud=<ms> raw=<ms>
//   RESULT json bytes=<the JSON text of the 100,000 customers' client rows>
// or "RESULT failed <why>".
//   node crm_directory.mjs <LumoDesktop> <repository root>
import {
  PAINTED_SCRIPT,
  SERVICE_NUMBER,
  TENANT,
  failed,
  inPage,
  result,
  scrollFrames,
  scrollResult,
  signedInApp,
  stopSession,
  webProcessRssKib,
} from '../chat/bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const CUSTOMERS = 100000;
const LABELS = 50;
const PER_LABEL = 100;
const STEP_PX = 400;
const FIRST_TIME = Date.UTC(2026, 10, 1, 8, 0, 0);
const LIST = 'aside [role="list"]';
const SEEDED = `${LIST} [data-customer-id^="bench-client-"]`;
const KEYWORD = '壓測客戶 99999';
const FAVORITES_SQL = `SELECT clients.* FROM clients JOIN client_favorites f ON f.client_id = clients.id
  WHERE clients.is_deleted = 0 AND clients.service_number_id = '${SERVICE_NUMBER}' AND f.user_id = ?
  AND f.service_number_id = clients.service_number_id AND COALESCE(f.deleted, 0) = 0 ORDER BY f.created_at DESC`;
const TEAM_ROOM = 'room-demo-members';
const PANEL = '[aria-label="團隊主頁"]';
// the tag cloud's statements: the live labels, their customers, and the customers with none
const CLOUD_COLUMNS = `COALESCE(c.name, ct.name) AS name, COALESCE(c.avatar, ct.avatar_id) AS avatar, c.channels AS channels,
  ct.channel AS contact_channel, COALESCE(ct.room_id, cl.chat_room_id) AS room_id, c.last_contact AS last_contact,
  COALESCE(c.remark_name, ct.alias) AS remark_name, cl.last_message AS last_message, cl.status_badge AS status_badge, cl.is_vip AS is_vip`;
const LIVE_BINDING = "COALESCE(rel.status, 'Enable') = 'Enable'";
const CLOUD_SQL = [
  "SELECT * FROM labels WHERE tenant_id = ?1 AND service_number_id = ?2 AND COALESCE(status, 'Enable') = 'Enable' ORDER BY name COLLATE NOCASE",
  `SELECT rel.label_id AS label_id, rel.contact_id AS contact_id, ${CLOUD_COLUMNS}
   FROM contact_labels rel JOIN labels l ON l.id = rel.label_id AND COALESCE(l.status, 'Enable') = 'Enable'
   LEFT JOIN customers c ON c.id = rel.contact_id AND c.is_deleted = 0 LEFT JOIN contacts ct ON ct.id = rel.contact_id
   LEFT JOIN clients cl ON cl.id = rel.contact_id AND cl.service_number_id = rel.service_number_id
   WHERE rel.tenant_id = ?1 AND rel.service_number_id = ?2 AND ${LIVE_BINDING} ORDER BY c.last_contact DESC, rel.contact_id ASC`,
  `SELECT c.id AS contact_id, ${CLOUD_COLUMNS} FROM customers c LEFT JOIN contacts ct ON ct.id = c.id
   LEFT JOIN clients cl ON cl.id = c.id AND cl.service_number_id = ?2
   WHERE c.is_deleted = 0 AND c.entry_source_id = ?2 AND NOT EXISTS (SELECT 1 FROM contact_labels rel
   JOIN labels l ON l.id = rel.label_id AND COALESCE(l.status, 'Enable') = 'Enable'
   WHERE rel.contact_id = c.id AND rel.tenant_id = ?1 AND rel.service_number_id = ?2 AND ${LIVE_BINDING})
   ORDER BY c.last_contact DESC, c.id ASC`,
];
const SEQUENCE = 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)';

/** The statements of the seed: customers with their clients, favourites, VIP marks and labels. */
function seedStatements(userId) {
  const at = (column) => `(? + i * 1000) AS ${column}`;
  return [
    {
      sql: `INSERT OR REPLACE INTO clients (id, name, service_number_id, is_vip, manually_marked, joined_at, last_interaction, last_incoming_at, is_following_only, status_badge, last_message, updated_at)
            ${SEQUENCE}
            SELECT 'bench-client-' || i, '壓測客戶 ' || i, '${SERVICE_NUMBER}', CASE WHEN i % 20 = 0 THEN 1 ELSE 0 END,
                   CASE WHEN i % 20 = 0 THEN 1 ELSE 0 END, ${at('joined_at')}, ${at('last_interaction')},
                   CASE WHEN i % 10 = 0 THEN ? - i * 1000 ELSE NULL END, CASE WHEN i % 50 = 0 THEN 1 ELSE 0 END,
                   'L', '第 ' || i || ' 位客戶的備註', ? + i
            FROM n`,
      params: [CUSTOMERS, FIRST_TIME, FIRST_TIME, Date.now(), FIRST_TIME],
    },
    {
      sql: `INSERT OR REPLACE INTO customers (id, name, status, company, channels, tags, source, first_contact, last_contact, total_conversations, notes, entry_source_id, updated_at)
            ${SEQUENCE}
            SELECT 'bench-client-' || i, '壓測客戶 ' || i, 'Enable', '壓測公司 ' || (i % 500), '["line"]', '[]', 'line',
                   ? + i * 1000, ? + i * 1000, 1, '', '${SERVICE_NUMBER}', ? + i
            FROM n`,
      params: [CUSTOMERS, FIRST_TIME, FIRST_TIME, FIRST_TIME],
    },
    {
      sql: `INSERT OR REPLACE INTO client_favorites (favorite_id, tenant_id, user_id, account_id, service_number_id, client_id, type, channel, deleted, created_at)
            ${SEQUENCE}
            SELECT 'bench-favorite-' || i, '${TENANT}', ?, ?, '${SERVICE_NUMBER}', 'bench-client-' || i, 'Contact', 'Line', 0, ? + i
            FROM n WHERE i % 10 = 1`,
      // newer than the platform's favourites, so the seeded ones head the list
      params: [CUSTOMERS, userId, userId, Date.now()],
    },
    {
      sql: `INSERT OR REPLACE INTO vip_contacts (vip_id, object_id, tenant_id, client_id, service_number_id, label_id, status, deleted, created_at)
            ${SEQUENCE}
            SELECT 'bench-vip-' || i, 'bench-client-' || i, '${TENANT}', 'bench-client-' || i, '${SERVICE_NUMBER}', 'label-vip-demo', 'Enable', 0, ?
            FROM n WHERE i % 20 = 0`,
      params: [CUSTOMERS, FIRST_TIME],
    },
    {
      sql: `INSERT OR REPLACE INTO labels (id, name, tenant_id, service_number_id, color, status, refresh_time)
            ${SEQUENCE}
            SELECT 'bench-label-' || i, '壓測標籤 ' || i, '${TENANT}', '${SERVICE_NUMBER}', '#2563eb', 'Enable', ? FROM n`,
      params: [LABELS, FIRST_TIME],
    },
    {
      sql: `INSERT OR REPLACE INTO contact_labels (label_id, contact_id, tenant_id, service_number_id, status, create_time, update_time)
            ${SEQUENCE}
            SELECT 'bench-label-' || ((i - 1) / ${PER_LABEL} + 1), 'bench-client-' || (i * 7), '${TENANT}', '${SERVICE_NUMBER}', 'Enable', ?, ?
            FROM n`,
      params: [LABELS * PER_LABEL, FIRST_TIME, FIRST_TIME],
    },
  ];
}

let session;
try {
  session = await signedInApp(appBinary, repoRoot);
  const { app, control, waitFor } = session;
  const rss = () => webProcessRssKib(app, repoRoot);
  const query = (sql, params = []) => app.value('db_query', { sql, params });
  // The sign-in's full synchronisation rebuilds the customer tables whole in its customer step,
  // which would drop a seed written before it: its last step, the service number's members, is
  // asked for only once that step is written.
  await waitFor(
    async () => (await control('requests')).some((entry) => entry.operationName === 'ServiceNumberMemberList'),
    "the sign-in's full synchronisation",
    600,
  );
  // the platform's customers are stored
  await waitFor(
    async () => Number((await query("SELECT COUNT(*) AS n FROM clients WHERE id NOT LIKE 'bench-%'"))[0]?.n) >= 100,
    "the platform's customers",
    600,
  );
  // The sign-in's recovery run refreshes the customers as well, in a full snapshot that empties the
  // service number's clients first: a seed written before it ends would be gone by the search.
  await waitFor(
    async () => {
      const [run] = await query(
        `SELECT (SELECT last_sync_at FROM sync_metadata WHERE entity = 'socket.recovery.lastRunAt') AS ran,
                (SELECT last_sync_at FROM sync_metadata WHERE entity = 'socket.recovery.lastConnectAt') AS started`,
      );
      return run?.ran != null && run?.started != null && Number(run.ran) >= Number(run.started);
    },
    "the sign-in's recovery run",
    600,
  );
  const [{ value: userId }] = await query("SELECT value FROM user_config WHERE key = 'current_user_id'");

  const progress = (what) => console.error(`[crm bench] ${what}`);
  progress('seeding');
  const before = await rss();
  for (const statement of seedStatements(userId)) await app.value('db_execute', statement);
  // the view shows the local data without a refresh from the platform, favourites first
  await app.driver.execute(`localStorage.setItem('crm:client-view:last-refresh-at', String(Date.now()));
    localStorage.setItem('crm:client-view:active-category', 'favorite'); return true;`);
  const [{ n: seeded }] = await query("SELECT COUNT(*) AS n FROM clients WHERE id LIKE 'bench-client-%'");
  if (Number(seeded) !== CUSTOMERS) throw new Error(`the seed holds ${seeded} of ${CUSTOMERS} customers`);
  progress('opening the customers view');
  const first = await inPage(
    app,
    waitFor,
    `${PAINTED_SCRIPT}
     const started = performance.now();
     location.hash = '#/customers';
     return (await painted(${JSON.stringify(SEEDED)})) - started;`,
    [],
    'the first customer card',
  );
  await app.driver.execute(`const list = document.querySelector('${LIST}'); list.scrollTop = list.scrollHeight; return true;`);
  progress('scrolling the favourites');
  const directoryFrames = await scrollFrames(app, waitFor, LIST, null, STEP_PX);
  scrollResult('directory', directoryFrames, (await rss()) - before, { first });

  progress('the plain rows');
  // the floor: the same favourites from one query, painted as plain rows over the list
  const plainBefore = await rss();
  const plainFirst = await inPage(
    app,
    waitFor,
    `${PAINTED_SCRIPT}
     const list = document.querySelector('${LIST}');
     const box = list.getBoundingClientRect();
     const started = performance.now();
     const rows = await window.__LUMO__.invoke('db_query', { sql: args[0], params: [args[1]] });
     const plain = document.createElement('div');
     plain.id = 'plain-customers';
     Object.assign(plain.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px', height: box.height + 'px', overflowY: 'auto', background: 'white', zIndex: 1000 });
     for (const client of rows) {
       const row = document.createElement('div');
       row.setAttribute('data-plain-customer', client.id);
       row.style.height = '64px';
       row.textContent = client.name + ' ' + client.status_badge + ' ' + client.last_message;
       plain.appendChild(row);
     }
     document.body.appendChild(plain);
     return (await painted('#plain-customers [data-plain-customer]')) - started;`,
    [FAVORITES_SQL, userId],
    'the plain rows',
  );
  await app.driver.execute(`const plain = document.getElementById('plain-customers'); plain.scrollTop = plain.scrollHeight; return true;`);
  const plainFrames = await scrollFrames(app, waitFor, '#plain-customers', null, STEP_PX);
  scrollResult('plain', plainFrames, (await rss()) - plainBefore, { first: plainFirst });
  await app.driver.execute(`document.getElementById('plain-customers').remove(); return true;`);

  progress('the search');
  // a refresh from the platform since the seed would leave the search nothing to find
  const [{ n: searched }] = await query("SELECT COUNT(*) AS n FROM clients WHERE name = ?", [KEYWORD]);
  if (Number(searched) !== 1) throw new Error(`the seeded customer "${KEYWORD}" is no longer stored`);
  // a typed search: the global search of the messages view, Enter after the name, until the
  // customer's result is painted; beside it the bare LIKE query of the same name
  await app.driver.execute(`location.hash = '#/messages'; return true;`);
  await waitFor(() => app.driver.execute(`return !!document.querySelector('[data-testid="room-list"]');`), 'the messages view');
  await waitFor(
    () =>
      app.driver.execute(`
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
        return !!document.querySelector('input[name="globalSearch"]');`),
    'the search panel',
  );
  const typed = await inPage(
    app,
    waitFor,
    `${PAINTED_SCRIPT}
     // Enter is pressed on what the user sees: the panel painted, then the typed name in its box
     // (a script types faster than any frame; a person reads the panel and the box first).
     const shown = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
     const input = document.querySelector('input[name="globalSearch"]');
     const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     await shown();
     input.focus();
     setter.call(input, args[0]);
     input.dispatchEvent(new Event('input', { bubbles: true }));
     await shown();
     const started = performance.now();
     input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
     return (await painted('[data-testid="search-result-customer"]')) - started;`,
    [KEYWORD],
    'the customer result',
    1200,
  );
  const like = await inPage(
    app,
    waitFor,
    `const started = performance.now();
     await window.__LUMO__.invoke('db_query', { sql: 'SELECT * FROM clients WHERE name LIKE ?', params: ['%' + args[0] + '%'] });
     return performance.now() - started;`,
    [KEYWORD],
    'the bare LIKE',
  );
  result('search', { typed, like });

  progress('the tag cloud');
  // the label tab of the team home panel, from the click on its tab until the first seeded tag
  // of the cloud is painted; beside it the cloud's own statements answered through db_query
  await app.driver.execute(`location.hash = '#/messages?chatRoomId=${TEAM_ROOM}'; return true;`);
  await waitFor(async () => {
    if (await app.driver.execute(`return !!document.querySelector('${PANEL} [role="tab"]');`)) return true;
    await app.driver.execute(
      `const toggle = document.querySelector('[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"] [data-testid="panel-toggle"]');
       if (toggle && toggle.getAttribute('aria-pressed') !== 'true') toggle.click();
       return true;`,
    );
    return false;
  }, 'the team home panel', 600);
  const cloud = await inPage(
    app,
    waitFor,
    `const byText = (selector, text) => [...document.querySelectorAll(selector)].find((el) => el.textContent.trim() === text);
     const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
     const started = performance.now();
     let tab = byText(args[0] + ' [role="tab"]', '標籤管理');
     if (!tab) {
       byText(args[0] + ' button[aria-haspopup="menu"]', '全部頁籤')?.click();
       while (!(tab = byText('[role="menuitem"]', '標籤管理'))) await frame();
     }
     tab.click();
     while (!byText(args[0] + ' [data-testid="tag-cloud"] button', args[1])) await frame();
     await frame();
     return performance.now() - started;`,
    [PANEL, '壓測標籤 1'],
    'the tag cloud',
  );
  const cloudQueries = await inPage(
    app,
    waitFor,
    `const started = performance.now();
     await Promise.all(args[0].map((sql) => window.__LUMO__.invoke('db_query', { sql, params: args[1] })));
     return performance.now() - started;`,
    [CLOUD_SQL, [TENANT, SERVICE_NUMBER]],
    'the tag cloud statements',
  );
  result('tags', { cloud, raw: cloudQueries });

  const bytes = await inPage(
    app,
    waitFor,
    `const rows = await window.__LUMO__.invoke('db_query', { sql: "SELECT * FROM clients WHERE id LIKE 'bench-client-%'", params: [] });
     return new TextEncoder().encode(JSON.stringify(rows)).length;`,
    [],
    'the rows as JSON',
  );
  result('json', { bytes });
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
