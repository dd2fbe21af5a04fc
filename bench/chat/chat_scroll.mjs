// The chat list's scrolling in the real application: the demo secretary signed in, a room of
// 50,000 messages in the account database and on the dev platform; the list is scrolled up
// through 5,000 messages (older pages loading on the way) and back to the newest, then the same
// 5,000 messages as plain text rows are scrolled the same way in the same web view. Prints for
// each a line "RESULT <name> p95=<ms> long=<frames over 50 ms> frames=<n> rss=<KiB growth>", or
// "RESULT failed <why>".
//   node chat_scroll.mjs <LumoDesktop> <repository root>
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const [appBinary, repoRoot] = process.argv.slice(2);
const { LumoApp, appPids, startDevPlatform, waitFor } = await import(
  path.join(repoRoot, 'tests/e2e/app_driver.mjs')
);

const PORT = 4180;
const ROOM = 'room-svc-history';
const TOTAL = 50000;
const SCROLLED = 5000;
const STEP_PX = 400;
const LONG_FRAME_MS = 50;

let platform;
const control = async (route, method = 'GET', body) =>
  (
    await fetch(`${platform.base}/__control/${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
  ).json();

// The web process of the application: a child of one of its processes.
function webProcessRssKib(app) {
  const parents = new Set(appPids(app.appBinary, app.home));
  let total = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? '';
      const ppid = Number(/^PPid:\s*(\d+)$/m.exec(status)?.[1]);
      if (name.startsWith('WebKitWebProces') && parents.has(ppid))
        total += Number(/^VmRSS:\s*(\d+)/m.exec(status)?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return total;
}

// Scrolls `selector` up STEP_PX a frame until the row `untilRow` stands at its top (or, with
// none, until the top), then down to its end; the frame times of both ways.
const SCROLL_SCRIPT = `
  const [selector, untilRow, step] = arguments;
  window.__scrollFrames = null;
  const done = (frames) => (window.__scrollFrames = frames);
  const list = document.querySelector(selector);
  const reachedTop = () => {
    if (!untilRow) return list.scrollTop === 0;
    const row = list.querySelector('[data-row-id="' + untilRow + '"]');
    return !!row && row.getBoundingClientRect().top >= list.getBoundingClientRect().top - 1;
  };
  const frames = [];
  let last = performance.now();
  let up = true;
  const tick = (now) => {
    frames.push(now - last);
    last = now;
    if (up) {
      if (reachedTop()) up = false;
      else list.scrollTop = Math.max(0, list.scrollTop - step);
    } else if (list.scrollTop + list.clientHeight >= list.scrollHeight - 2) {
      done(frames);
      return;
    } else {
      list.scrollTop += step;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

// Runs the scroll in the page and polls for its frames: the way takes minutes, longer than one
// WebDriver request may.
async function scrollFrames(args) {
  await app.driver.execute(SCROLL_SCRIPT, args);
  return waitFor(() => app.driver.execute('return window.__scrollFrames;'), 'the scroll', 18000);
}

function summary(name, frames, rss) {
  const sorted = [...frames].sort((a, b) => a - b);
  const p95 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
  const long = frames.filter((ms) => ms > LONG_FRAME_MS).length;
  console.log(`RESULT ${name} p95=${p95.toFixed(2)} long=${long} frames=${frames.length} rss=${rss}`);
}

let app;
try {
  platform = await startDevPlatform(repoRoot, PORT);
  await control('chat/reseed', 'POST', { historyMessages: TOTAL });
  app = await LumoApp.start(appBinary);
  const onceToken = await waitFor(async () => {
    const polls = (await control('requests')).filter((entry) => entry.operationName === 'LoginWithQRcode');
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, 'the QR login poll');
  await control('qr', 'POST', { onceToken, accountId: 'acc-demo-agent', status: 'Agree' });
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]');`),
    'the room row',
    60000,
  );
  // the same history in the account database
  await app.value('db_execute', {
    sql: `INSERT OR IGNORE INTO messages (id, room_id, tenant_id, sender_id, sender_name, content, content_type, sequence, send_time, status, source, source_type, created_at)
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
          SELECT '${ROOM}-msg-' || i, '${ROOM}', 'tenant-demo',
                 CASE WHEN i % 2 = 0 THEN 'emp-demo-agent' ELSE 'contact-${ROOM}' END,
                 CASE WHEN i % 2 = 0 THEN '示範秘書' ELSE '長歷史客戶' END,
                 json_object('text', '第 ' || i || ' 則訊息'), 'text', i, ? + i * 1000, 'sent',
                 CASE WHEN i % 2 = 0 THEN 'secretary' ELSE 'customer' END,
                 CASE WHEN i % 2 = 0 THEN 'Agent' ELSE 'Customer' END, 0
          FROM n`,
    params: [TOTAL, Date.UTC(2026, 11, 1, 8, 0, 0)],
  });
  await app.driver.execute(`document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]').click();`);
  const listSelector = `[data-testid="chat-window"][data-room-id="${ROOM}"] [data-testid="message-list"]`;
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('${listSelector} [data-row-id="${ROOM}-msg-${TOTAL}"]');`),
    'the newest message',
    60000,
  );

  const before = webProcessRssKib(app);
  const oldest = TOTAL - SCROLLED;
  const chatFrames = await scrollFrames([
    listSelector,
    `${ROOM}-msg-${oldest}`,
    STEP_PX,
  ]);
  summary('chat', chatFrames, webProcessRssKib(app) - before);

  // the floor: the same 5,000 messages as plain rows over the list
  const plainBefore = webProcessRssKib(app);
  await app.driver.execute(`
    const list = document.querySelector('${listSelector}');
    const box = list.getBoundingClientRect();
    const plain = document.createElement('div');
    plain.id = 'plain-rows';
    Object.assign(plain.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px', height: box.height + 'px', overflowY: 'auto', background: 'white', zIndex: 1000 });
    for (let i = ${oldest}; i <= ${TOTAL}; i += 1) {
      const row = document.createElement('div');
      row.textContent = (i % 2 === 0 ? '示範秘書' : '長歷史客戶') + ': 第 ' + i + ' 則訊息';
      plain.appendChild(row);
    }
    document.body.appendChild(plain);
    plain.scrollTop = plain.scrollHeight;`);
  const plainFrames = await scrollFrames(['#plain-rows', null, STEP_PX]);
  summary('plain', plainFrames, webProcessRssKib(app) - plainBefore);
} catch (error) {
  console.log(`RESULT failed ${error instanceof Error ? error.message : String(error)}`);
} finally {
  await app?.stop().catch(() => undefined);
  platform?.stop();
}
