// What the chat measurers share: the real LumoDesktop (through WebKitWebDriver, as the end-to-end
// tests drive it) signed in as the demo secretary against the dev platform on the port the
// build's front end talks to, the web process's resident memory, a scroll measured frame by
// frame in the page, and the "RESULT" lines the benchmark programs read.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export const PORT = 4180;
export const LONG_FRAME_MS = 50;
export const TENANT = 'tenant-demo';
export const SERVICE_NUMBER = 'sn-demo-boss';
const SECRETARY = 'acc-demo-agent';
const FIRST_ROOM = 'room-svc-active-05';

/** A positive whole number from the environment variable `name`, else `fallback`. */
export function positiveFromEnv(name, fallback) {
  const text = process.env[name];
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value <= 0) throw new Error(`${name} must be a positive whole number, not "${text}"`);
  return value;
}

export const driverOf = (repoRoot) => import(path.join(repoRoot, 'tests/e2e/app_driver.mjs'));

/**
 * Starts the dev platform (after `prepare(control)`, e.g. a reseed) and the application, and signs
 * the secretary in; answers once the room list shows the platform's rooms. `startPlatform` starts
 * another platform than the dev platform's own server (one with `base` and `stop()`).
 */
export async function signedInApp(appBinary, repoRoot, prepare = async () => undefined, startPlatform = null) {
  const { LumoApp, startDevPlatform, waitFor } = await driverOf(repoRoot);
  const platform = startPlatform ? await startPlatform() : await startDevPlatform(repoRoot, PORT);
  const control = async (route, method = 'GET', body) =>
    (
      await fetch(`${platform.base}/__control/${route}`, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      })
    ).json();
  let app;
  try {
    await prepare(control);
    app = await LumoApp.start(appBinary);
    const onceToken = await waitFor(async () => {
      const polls = (await control('requests')).filter((entry) => entry.operationName === 'LoginWithQRcode');
      return polls.at(-1)?.variables?.request?.onceToken ?? null;
    }, 'the QR login poll');
    await control('qr', 'POST', { onceToken, accountId: SECRETARY, status: 'Agree' });
    await waitFor(
      () => app.driver.execute(`return !!document.querySelector('[data-testid="room-list"] [data-room-id="${FIRST_ROOM}"]');`),
      'the room list',
      600,
    );
  } catch (error) {
    await app?.stop().catch(() => undefined);
    platform.stop();
    throw error;
  }
  return { app, platform, control, waitFor };
}

/** The text of message `i` of the burst `tag`. */
export const customerTextOf = (tag, i) => `${tag} 第 ${i} 則`;

/**
 * `count` message Creates of the room's customer (`name`), ids `<tag>-1` to `<tag>-<count>`,
 * the i-th sent at `start + i` and leaving the room i unread.
 */
export function customerCreates(roomId, name, tag, count, start) {
  return Array.from({ length: count }, (_, index) => {
    const i = index + 1;
    return {
      name: 'Lumo.Message',
      code: 'Message',
      event: 'Create',
      tenantId: TENANT,
      content: {
        message: {
          id: `${tag}-${i}`,
          roomId,
          type: 'Text',
          sourceType: 'Customer',
          senderId: `contact-${roomId}`,
          senderName: name,
          sendTime: start + i,
          tenantId: TENANT,
          content: { text: customerTextOf(tag, i) },
        },
        unread: { roomUnreadCount: i },
      },
    };
  });
}

/**
 * The processes below `rootPids` (their children, and theirs, and so on), each with its parent
 * and name (as the kernel keeps it: at most 15 characters). WebKit starts each sandboxed web
 * process through bubblewrap, two processes deep, so a web process's parent is not the process
 * that asked for it.
 */
export function descendantsOf(rootPids) {
  const all = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      all.push({
        pid: Number(entry),
        ppid: Number(/^PPid:\s*(\d+)$/m.exec(status)?.[1]),
        name: /^Name:\s*(.*)$/m.exec(status)?.[1] ?? '',
      });
    } catch {
      // gone
    }
  }
  const inTree = new Set(rootPids);
  const found = [];
  for (let grew = true; grew; ) {
    grew = false;
    for (const process of all) {
      if (!inTree.has(process.pid) && inTree.has(process.ppid)) {
        inTree.add(process.pid);
        found.push(process);
        grew = true;
      }
    }
  }
  return found;
}

/** The start time of process `pid` in clock ticks since boot (field 22 of its stat). */
export function startTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
}

/**
 * The application's web processes (below its processes), the first started first, each with its
 * resident memory and its peak resident memory since it started or since `resetPeakRss` (KiB).
 * The first is the main window's: the application's first window starts the first web process.
 */
export async function webProcessesOf(app, repoRoot) {
  const { appPids } = await driverOf(repoRoot);
  const found = [];
  for (const { pid, name } of descendantsOf(appPids(app.appBinary, app.home))) {
    if (!name.startsWith('WebKitWebProces')) continue;
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const kib = (field) => Number(new RegExp(`^${field}:\\s*(\\d+)`, 'm').exec(status)?.[1] ?? 0);
      found.push({ pid, started: startTicks(pid), rssKib: kib('VmRSS'), peakKib: kib('VmHWM') });
    } catch {
      // gone
    }
  }
  return found.sort((a, b) => a.started - b.started || a.pid - b.pid);
}

/** Starts a process's peak resident memory (VmHWM) again from its present size. */
export function resetPeakRss(pid) {
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
}

/** The resident memory (KiB) of the application's web processes together. */
export async function webProcessRssKib(app, repoRoot) {
  return (await webProcessesOf(app, repoRoot)).reduce((total, process) => total + process.rssKib, 0);
}

// Scrolls `selector` up `step` px a frame until the row `untilRow` stands at its top (or, with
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

/**
 * Runs the scroll in the page and polls for its frames: the way takes minutes, longer than one
 * WebDriver request may.
 */
export async function scrollFrames(app, waitFor, selector, untilRow, step) {
  await app.driver.execute(SCROLL_SCRIPT, [selector, untilRow, step]);
  return waitFor(() => app.driver.execute('return window.__scrollFrames;'), 'the scroll', 18000);
}

/**
 * Runs `body` (the text of an async function's body, with `args` as its arguments) in the page
 * and polls for what it answers, so that a long measurement outlives any one WebDriver request.
 */
export async function inPage(app, waitFor, body, args = [], what = 'the page measurement', tries = 18000) {
  await app.driver.execute(
    `window.__benchAnswer = undefined;
     const run = async (...args) => { ${body} };
     run(...arguments).then(
       (value) => (window.__benchAnswer = { value }),
       (error) => (window.__benchAnswer = { error: String(error && error.message ? error.message : error) }));`,
    args,
  );
  const answer = await waitFor(() => app.driver.execute('return window.__benchAnswer || null;'), what, tries);
  if (answer.error !== undefined) throw new Error(`${what}: ${answer.error}`);
  return answer.value;
}

/** The script text that resolves with the page's clock once `selector` matches, on the next frame. */
export const PAINTED_SCRIPT = `
  const painted = (selector) =>
    new Promise((resolve) => {
      const check = () => {
        if (document.querySelector(selector)) requestAnimationFrame(() => resolve(performance.now()));
        else requestAnimationFrame(check);
      };
      check();
    });`;

export const p95 = (frames) => {
  const sorted = [...frames].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
};

/** "RESULT <name> key=value ...": one way's numbers, as the benchmark programs read them. */
export function result(name, values) {
  const fields = Object.entries(values).map(([key, value]) => `${key}=${Number(value).toFixed(2)}`);
  console.log(`RESULT ${name} ${fields.join(' ')}`);
}

/** A scrolled way: its 95th-percentile frame, long frames, frame count and memory growth. */
export function scrollResult(name, frames, rssKib, extra = {}) {
  result(name, {
    ...extra,
    p95: p95(frames),
    long: frames.filter((ms) => ms > LONG_FRAME_MS).length,
    frames: frames.length,
    rss: rssKib,
  });
}

/**
 * Ends the session: the platform, then the application (ended by force when its driver does not
 * answer within 20 s), so that nothing is left holding the benchmark's output open.
 */
export async function stopSession(session, repoRoot) {
  if (!session) return;
  session.platform.stop();
  let timer;
  const stopped = await Promise.race([
    session.app.stop().then(
      () => true,
      () => false,
    ),
    new Promise((resolve) => (timer = setTimeout(() => resolve(false), 20000))),
  ]);
  clearTimeout(timer);
  if (stopped) return;
  const { appPids } = await driverOf(repoRoot);
  session.app.driver?.process?.kill('SIGKILL');
  for (const pid of appPids(session.app.appBinary, session.app.home)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

export const failed = (error) =>
  console.log(`RESULT failed ${error instanceof Error ? error.message : String(error)}`);

/**
 * `total` messages of `roomId` in the account database, the i-th with sequence i, every other one
 * from the secretary; the texts are those of the dev platform's long history.
 */
export async function seedHistory(app, roomId, total, firstSendTime) {
  await app.value('db_execute', {
    sql: `INSERT OR IGNORE INTO messages (id, room_id, tenant_id, sender_id, sender_name, content, content_type, sequence, send_time, status, source, source_type, created_at)
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
          SELECT '${roomId}-msg-' || i, '${roomId}', '${TENANT}',
                 CASE WHEN i % 2 = 0 THEN 'emp-demo-agent' ELSE 'contact-${roomId}' END,
                 CASE WHEN i % 2 = 0 THEN '示範秘書' ELSE '長歷史客戶' END,
                 json_object('text', '第 ' || i || ' 則訊息'), 'text', i, ? + i * 1000, 'sent',
                 CASE WHEN i % 2 = 0 THEN 'secretary' ELSE 'customer' END,
                 CASE WHEN i % 2 = 0 THEN 'Agent' ELSE 'Customer' END, 0
          FROM n`,
    params: [total, firstSendTime],
  });
}
