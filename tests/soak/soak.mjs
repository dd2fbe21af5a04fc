// The soak run: the real LumoDesktop against the dev platform for as long as asked, used the
// way an agent uses it for a working day. The demo secretary signs in; chat windows open and
// close and their lists scroll; customers send messages of every kind; "main" goes to the
// widget and back by command, by the tray and by the global shortcut; screenshots are taken
// and sent; a team-room call is joined and left; the image viewer and a video open and close.
// A process that dies is a crash: its sanitizer report, the native stack of its core file and
// the front end's last error lines are collected, and the application starts again (with the
// same home) for the rest of the run. The resident memory of every process is sampled each
// minute.
//   node soak.mjs <LumoDesktop> <repository root> <minutes> <out dir>
// The report goes to <out dir>/report.json and, as text, to standard output; the exit status
// is 1 when anything crashed.
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, copyFileSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync, readSync, renameSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { LumoApp, appPids, clickButtonIn, focusedWindow, freshHome, signInByQr, sleep, startDevPlatform, startNullPulse, visibleWindow, waitFor } from '../e2e/app_driver.mjs';

const [appBinary, repoRoot, minutesText, outDir] = process.argv.slice(2);
if (!appBinary || !repoRoot || !minutesText || !outDir) {
  console.error('usage: soak.mjs <LumoDesktop> <repository root> <minutes> <out dir>');
  process.exit(2);
}
const minutes = Number(minutesText);
mkdirSync(outDir, { recursive: true });
// Reports and core files an earlier run left in the folders are not this run's.
for (const dir of new Set([outDir, process.cwd()])) {
  for (const name of readdirSync(dir).filter((entry) => /^(asan\.\d+|core(\.\d+)?)$/.test(entry))) {
    renameSync(path.join(dir, name), path.join(dir, `${name}.seen`));
  }
}

// The built front end talks to the dev origin's port.
const PORT = 4180;
const SECRETARY = 'acc-demo-agent';
const OWNER = 'acc-demo-owner';
const TEAM_ROOM = 'room-demo-members';
const MEDIA_ROOM = 'room-svc-media';
const MAIN = '^LumoDesktop$';
const OVERLAY = '^LumoDesktop screenshot overlay$';
const TOGGLE_KEYS = 'ctrl+alt+s';
// How often memory is sampled, and from when its growth is judged.
const SAMPLE_MS = 60_000;
const SETTLED_MS = 10 * 60_000;

const started = Date.now();
const deadline = started + minutes * 60_000;
const journal = [];
const crashes = [];
const samples = [];
const actionCounts = {};
const actionFailures = {};

function note(text) {
  const line = `[soak +${((Date.now() - started) / 1000).toFixed(0)}s] ${text}`;
  journal.push(line);
  console.log(line);
}

// ---- processes and memory -------------------------------------------------------------------

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

// The application's processes: its own and every descendant (the web, network and other
// helper processes WebKit starts), each as {pid, name, rssKb}.
function processTree(rootPids) {
  const all = readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).map(Number);
  const parents = new Map(all.map((pid) => [pid, parentOf(pid)]));
  const inTree = new Set(rootPids);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!inTree.has(pid) && inTree.has(parent)) {
        inTree.add(pid);
        grew = true;
      }
    }
  }
  const tree = [];
  for (const pid of inTree) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const rssKb = Number(status.match(/^VmRSS:\s+(\d+)/m)?.[1] ?? 0);
      const argv0 = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
      tree.push({ pid, name: path.basename(argv0), rssKb });
    } catch {
      // gone meanwhile
    }
  }
  return tree.sort((a, b) => a.pid - b.pid);
}

// ---- the environment ------------------------------------------------------------------------

const gdbus = (...args) => execFileSync('gdbus', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
const busNames = () =>
  gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames');

const notifications = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], { stdio: 'ignore' });
await waitFor(() => busNames().includes("'org.freedesktop.Notifications'"), 'the mock notification daemon');
const pulse = startNullPulse();
const platform = await startDevPlatform(repoRoot, PORT);
const control = platform.control;
const media = await control('media/room', 'POST', {});

const home = freshHome();
// The sanitizer writes its report beside the run's other files. Under the sanitizer WebKit's own
// allocator gives way to the system one, so that the sanitizer sees every allocation of WebKit
// too; the Release build keeps WebKit's allocator, whose memory is what a user's machine holds.
const sanitized = (process.env.LUMO_SOAK_VARIANT ?? 'asan') === 'asan';
const appEnv = {
  PULSE_SERVER: pulse.server,
  LUMO_CALL_TEST_CAMERA: 'pattern',
  ...(sanitized ? { Malloc: '1' } : {}),
  ASAN_OPTIONS: `log_path=${path.join(outDir, 'asan')}:detect_leaks=0`,
  UBSAN_OPTIONS: `log_path=${path.join(outDir, 'asan')}:print_stacktrace=1`,
};

let app = null;
let runs = 0;

// A start that takes longer than this failed (the driver waits for ever for a browser that
// never comes up): the driver this process started and the application are ended.
const START_LIMIT_MS = Number(process.env.LUMO_SOAK_START_SECONDS ?? 240) * 1000;

async function startDriven() {
  let timer;
  const limit = new Promise((resolve) => {
    timer = setTimeout(() => resolve(null), START_LIMIT_MS);
  });
  const started = await Promise.race([LumoApp.start(appBinary, home, appEnv), limit]);
  clearTimeout(timer);
  if (started) return started;
  const drivers = processTree([process.pid]).filter((p) => p.name === 'WebKitWebDriver').map((p) => p.pid);
  for (const pid of [...appPids(appBinary, home.home), ...drivers]) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone
    }
  }
  throw new Error(`the application did not start within ${START_LIMIT_MS / 1000} s`);
}

async function startApp() {
  runs += 1;
  app = await startDriven();
  await app.driver.request('POST', app.driver.session('/window/rect'), { width: 1920, height: 1040 });
  // A start after a crash remembers the account and offers it: the soak signs in by the QR code
  // again, through "switch account".
  const login = await waitFor(
    () =>
      page(`if (location.hash.startsWith('#/messages')) return 'in';
            if (document.querySelector('[data-login-mode="remembered"]')) return 'remembered';
            return document.querySelector('[data-qr-status]') ? 'qr' : false;`),
    'the login page',
    300,
  );
  if (login === 'remembered')
    await page(`document.querySelectorAll('[data-login-mode="remembered"] button')[1].click();`);
  await signInByQr(app, platform.base, SECRETARY);
  await waitFor(() => page(`return document.querySelectorAll('[data-testid="room-list"] [data-room-id]').length > 0;`), 'the room list', 300);
  await page(PAGE_COUNTERS).catch(() => {});
  note(`run ${runs}: signed in`);
}

const page = (script, args = []) => app.driver.execute(script, args);
const alive = () => appPids(appBinary, home.home).length > 0;

// ---- crashes ---------------------------------------------------------------------------------

function appLogTail(lines = 40) {
  try {
    return readFileSync(path.join(home.logDir, 'app.log'), 'utf8').split('\n').slice(-lines).join('\n');
  } catch {
    return '';
  }
}

// The front end's error lines (uncaught errors and rejections carry their stacks).
function frontEndErrors(logText) {
  return logText
    .split('\n')
    .filter((line) => line.includes('[app_lib::logging][ERROR]'))
    .slice(-10);
}

// Native stacks of the core files in `dir` (named "core" or "core.<pid>"), each moved aside.
function coreStacks(dir) {
  const stacks = [];
  for (const name of readdirSync(dir).filter((entry) => /^core(\.\d+)?$/.test(entry))) {
    const kept = path.join(outDir, `${name}-${Date.now()}`);
    renameSync(path.join(dir, name), kept);
    let executable = appBinary;
    try {
      const info = execFileSync('file', [kept], { encoding: 'utf8' });
      const from = info.match(/execfn: '([^']+)'/)?.[1];
      if (from) executable = from;
    } catch {
      // no `file`: the application is assumed
    }
    try {
      stacks.push({
        core: kept,
        executable,
        stack: execFileSync('gdb', ['-q', '-batch', '-ex', 'thread apply all bt 30', executable, kept], {
          encoding: 'utf8',
          maxBuffer: 64 * 1024 * 1024,
          stdio: ['ignore', 'pipe', 'pipe'],
        }),
      });
    } catch (error) {
      stacks.push({ core: kept, executable, stack: `gdb failed: ${error.message}` });
    }
  }
  return stacks;
}

function sanitizerReports() {
  return readdirSync(outDir)
    .filter((name) => /^asan\.\d+$/.test(name))
    .map((name) => {
      const file = path.join(outDir, name);
      const text = readFileSync(file, 'utf8');
      renameSync(file, `${file}.seen`);
      return { file: `${file}.seen`, text };
    });
}

// Web processes that died under a live application (the shell reloads their pages): the lines
// the log gained since the last look (from its start again when a new start set it aside).
let logRead = 0;
function webProcessDeaths() {
  const file = path.join(home.logDir, 'app.log');
  let text = '';
  try {
    const size = statSync(file).size;
    if (size < logRead) logRead = 0;
    const fd = openSync(file, 'r');
    const bytes = Buffer.alloc(size - logRead);
    readSync(fd, bytes, 0, bytes.length, logRead);
    closeSync(fd);
    const end = bytes.lastIndexOf(0x0a) + 1;
    logRead += end;
    text = bytes.subarray(0, end).toString('utf8');
  } catch {
    return [];
  }
  return text.split('\n').filter((line) => line.includes('event=web_process_terminated'));
}

async function recordCrash(kind, during) {
  // A dying process may still be writing its sanitizer report: collected once it is gone.
  if (kind === 'application') {
    for (let i = 0; i < 600 && appPids(appBinary, home.home).length; i += 1) await sleep(200);
  }
  const logText = appLogTail(60);
  const crash = {
    kind,
    atSeconds: Math.round((Date.now() - started) / 1000),
    during,
    lastLogLines: logText.split('\n').slice(-15),
    frontEndErrors: frontEndErrors(logText),
    sanitizer: sanitizerReports(),
    cores: coreStacks(process.cwd()),
  };
  crashes.push(crash);
  note(`CRASH (${kind}) during ${during}: ${crash.sanitizer.length} sanitizer report(s), ${crash.cores.length} core file(s)`);
  const show = (text, lines) => console.log(text.split('\n').slice(0, lines).map((line) => `[soak]   ${line}`).join('\n'));
  for (const report of crash.sanitizer) show(report.text, 60);
  for (const core of crash.cores) show(core.stack, 80);
}

// ---- what the user does ----------------------------------------------------------------------

const pick = (list) => list[Math.floor(Math.random() * list.length)];
const mainVisible = () => app.value('plugin:window|is_visible', { label: 'main' });

const openWindows = () => page(`return [...document.querySelectorAll('[data-testid="chat-window"]')].map((w) => w.dataset.roomId);`);

async function openRoom(roomId) {
  const ids = await page(`return [...document.querySelectorAll('[data-testid="room-list"] [data-room-id]')].map((li) => li.dataset.roomId);`);
  const id = roomId ?? pick(ids);
  if ((await openWindows()).includes(id)) return id;
  await page(`document.querySelector('[data-testid="room-list"] [data-room-id="${id}"]')?.click();`);
  await waitFor(async () => (await openWindows()).includes(id), `the window of ${id}`, 300);
  return id;
}

async function closeRoom() {
  const open = await openWindows();
  if (open.length === 0) return;
  const id = pick(open);
  const win = `document.querySelector('[data-testid="chat-window"][data-room-id="${id}"]')`;
  await page(`${win}?.querySelector('[data-testid="window-more"]')?.click();`);
  await waitFor(
    () =>
      page(`const item = [...(${win}?.querySelectorAll('[role="menuitem"]') ?? [])].find((b) => b.textContent.trim() === '關閉聊天室');
            if (!item) return false;
            item.click();
            return true;`),
    'the close entry',
  );
  await waitFor(async () => !(await openWindows()).includes(id), `the window of ${id} closed`);
}

async function scrollLists() {
  for (let step = 0; step < 6; step += 1) {
    await page(`
      for (const list of document.querySelectorAll('[data-testid="message-list"]')) {
        list.scrollTop = ${step % 2 ? 'list.scrollHeight' : 'Math.max(0, list.scrollTop - 1500)'};
      }`);
    await sleep(150);
  }
}

// A customer's message of some kind, into a room of the list (an open one now and then).
const fileOf = (name) => {
  const seeded = media.files[name];
  return { fileId: seeded.fileId, name, size: seeded.size, url: `${platform.base}/files/${encodeURIComponent(seeded.fileId)}` };
};
const imageMessage = () => ({ type: 'Image', content: { ...fileOf('photo.png'), mimeType: 'image/png', width: 1200, height: 800 } });
const videoMessage = () => ({ type: 'Video', content: { ...fileOf('clip.mp4'), mimeType: 'video/mp4', duration: 2 } });
const KINDS = [
  () => ({ type: 'Text', content: { text: `客戶的問題 ${Date.now()}` } }),
  () => ({ type: 'Text', content: { text: '**粗體** <img src=x onerror=alert(1)> https://www.example.com/a' } }),
  imageMessage,
  () => ({ type: 'Image', content: { ...fileOf('photo.jpg'), mimeType: 'image/jpeg' } }),
  videoMessage,
  () => ({ type: 'Voice', content: { ...fileOf('tone.m4a'), mimeType: 'audio/mp4', duration: 2 } }),
  () => ({ type: 'File', content: { ...fileOf('report.pdf'), mimeType: 'application/pdf' } }),
  () => ({ type: 'File', content: { ...fileOf('notes.txt'), mimeType: 'text/plain' } }),
  () => ({ type: 'Template', content: { title: '會員專區', text: '點擊查看', buttons: [{ title: '查看優惠', type: 'url', url: 'https://www.example.com/promo' }] } }),
];

async function pushMessages() {
  const ids = await page(`return [...document.querySelectorAll('[data-testid="room-list"] [data-room-id]')].map((li) => li.dataset.roomId);`);
  const open = await openWindows();
  for (let i = 0; i < 3; i += 1) {
    const roomId = open.length && Math.random() < 0.4 ? pick(open) : pick(ids);
    await control('chat/incoming', 'POST', { roomId, message: pick(KINDS)() });
  }
}

async function waitMain(visible, what) {
  await waitFor(async () => (await mainVisible()) === visible && Boolean(visibleWindow(MAIN)) === visible, `main ${what}`, 200);
}

async function hideShowByCommand() {
  const hidden = await app.invoke('hide_to_widget', {});
  if (!hidden.ok) throw new Error(`hide_to_widget: ${JSON.stringify(hidden.error)}`);
  await waitMain(false, 'hidden by command');
  await pushMessages();
  const shown = await app.invoke('show_main_window', {});
  if (!shown.ok) throw new Error(`show_main_window: ${JSON.stringify(shown.error)}`);
  await waitMain(true, 'shown by command');
}

function trayItem() {
  return busNames().match(/'(org\.kde\.StatusNotifierItem-\d+-\d+)'/)?.[1] ?? null;
}

function trayMenuId(item, label) {
  const layout = gdbus('call', '--session', '--dest', item, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]');
  for (const match of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
    if (match[2].includes(`<'${label}'>`)) return match[1];
  }
  return null;
}

async function hideShowByTray() {
  const item = await waitFor(() => trayItem(), 'the tray item');
  const hide = trayMenuId(item, '隐藏到浮窗');
  if (!hide) throw new Error('the tray menu has no "隐藏到浮窗"');
  gdbus('call', '--session', '--dest', item, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event', hide, 'clicked', '<0>', '0');
  await waitMain(false, 'hidden by the tray');
  gdbus('call', '--session', '--dest', item, '--object-path', '/StatusNotifierItem', '--method', 'org.kde.StatusNotifierItem.Activate', '0', '0');
  await waitMain(true, 'shown by the tray');
}

async function toggleByShortcut() {
  for (let round = 0; round < 2; round += 1) {
    execFileSync('xdotool', ['key', TOGGLE_KEYS]);
    await waitMain(false, 'hidden by the shortcut');
    if (Math.random() < 0.5) await pushMessages();
    execFileSync('xdotool', ['key', TOGGLE_KEYS]);
    await waitMain(true, 'shown by the shortcut');
  }
}

async function screenshotAndSend() {
  const roomId = await openRoom();
  const win = `document.querySelector('[data-testid="chat-window"][data-room-id="${roomId}"]')`;
  const readOnly = await page(`return !${win}?.querySelector('[aria-label="截圖"]');`);
  if (readOnly) return;
  await page(`${win}.querySelector('[aria-label="截圖"]').click();`);
  const overlay = await waitFor(() => visibleWindow(OVERLAY), 'the screenshot overlay', 300);
  // it takes the pointer and the keys once it holds the seat, and then gives itself the focus
  await waitFor(() => focusedWindow() === overlay, 'the input focus on the overlay', 300);
  const x = 200 + Math.floor(Math.random() * 300);
  const y = 150 + Math.floor(Math.random() * 200);
  execFileSync('xdotool', ['mousemove', String(x), String(y), 'mousedown', '1', 'mousemove', String(x + 120), String(y + 90), 'mousemove', String(x + 240), String(y + 180), 'mouseup', '1']);
  execFileSync('xdotool', ['key', 'Return']);
  await waitFor(() => !visibleWindow(OVERLAY), 'the overlay closed', 300);
  await waitMain(true, 'back after the screenshot');
  // the picture waits in the composer's tray: sent with the send button once it is there
  await waitFor(() => page(`return !!${win}?.querySelector('[data-testid="tray-item"]');`), 'the picture in the tray', 300);
  await page(`[...${win}.querySelectorAll('[data-testid="composer"] button')].find((b) => b.textContent.trim() === '發送')?.click();`);
}

const clickButton = (scope, name) => clickButtonIn(app, scope, name);

async function joinAndLeaveCall() {
  const started = await control('calls/start', 'POST', { roomId: TEAM_ROOM, accountId: OWNER, form: 'notice' });
  const callId = started.call?.callSessionId;
  if (!callId) throw new Error(`no call started: ${JSON.stringify(started)}`);
  try {
    // The toast, or the room's call banner when the room is open in a window.
    await waitFor(
      async () =>
        (await clickButton('[data-testid="incoming-call-toast"]', '立即加入')) ||
        (await clickButton(`[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"] [data-testid="room-call-banner"]`, '加入通話')),
      'the incoming call offered',
      200,
    );
    await waitFor(() => page(`return document.querySelector('[data-call-window]')?.getAttribute('aria-label') === '語音通話中';`), 'the call connected', 300);
    await sleep(2000);
    await waitFor(() => clickButton('[data-call-window]', '離開通話'), 'the leave button');
    await waitFor(() => page(`return document.querySelector('[data-call-window]') === null;`), 'the call window gone', 200);
  } finally {
    await control('calls/end', 'POST', { callSessionId: callId, event: 'End' });
  }
}

// The message list renders only the rows near what it shows: once enough messages came in after
// the media room's own, none of its image or video bubbles may be rendered. A customer then sends
// one, and the list is scrolled to its end until its bubble is there.
async function renderedBubble(win, testId, message) {
  if (await page(`return !!${win}?.querySelector('[data-testid="${testId}"]');`)) return;
  await control('chat/incoming', 'POST', { roomId: MEDIA_ROOM, message: message() });
  await waitFor(
    () =>
      page(`const list = ${win}?.querySelector('[data-testid="message-list"]');
        if (list) list.scrollTop = list.scrollHeight;
        return !!${win}?.querySelector('[data-testid="${testId}"]');`),
    `a ${testId} rendered`,
    300,
  );
}

async function viewImageAndVideo() {
  await openRoom(MEDIA_ROOM);
  const win = `document.querySelector('[data-testid="chat-window"][data-room-id="${MEDIA_ROOM}"]')`;
  await renderedBubble(win, 'image-bubble', imageMessage);
  const preview = `document.querySelector('[data-testid="preview-dialog"]')`;
  const close = () =>
    page(`[...(${preview}?.querySelectorAll('button') ?? [])].find((b) => b.textContent.includes('关闭预览'))?.click();`).then(() =>
      waitFor(() => page(`return !${preview};`), 'the preview closed'),
    );
  await page(`const b = ${win}.querySelector('[data-testid="image-bubble"]'); b.scrollIntoView({ block: 'center' }); b.click();`);
  await waitFor(() => page(`const i = ${preview}?.querySelector('[data-testid="preview-image"]'); return !!i && i.complete && i.naturalWidth > 0;`), 'the image viewer', 300);
  await sleep(500);
  await close();
  await renderedBubble(win, 'video-bubble', videoMessage);
  // The first press may only download the video: pressed again until it plays.
  let pressed = 0;
  await waitFor(async () => {
    if (await page(`const v = ${preview}?.querySelector('video'); return !!v && v.readyState >= 2;`)) return true;
    if (Date.now() - pressed > 3000 && !(await page(`return !!${preview};`))) {
      pressed = Date.now();
      await page(`const b = ${win}.querySelector('[data-testid="video-bubble"] [role="button"]'); b.scrollIntoView({ block: 'center' }); b.click();`);
    }
    return false;
  }, 'the video playing', 300);
  await sleep(1500);
  await close();
}

const ACTIONS = [
  ['open a chat window', () => openRoom(), 4],
  ['close a chat window', closeRoom, 3],
  ['scroll', scrollLists, 3],
  ['push messages', pushMessages, 4],
  ['hide and show by command', hideShowByCommand, 2],
  ['hide and show by the tray', hideShowByTray, 2],
  ['toggle by the shortcut', toggleByShortcut, 2],
  ['screenshot and send', screenshotAndSend, 1],
  ['join and leave a call', joinAndLeaveCall, 1],
  ['image viewer and video', viewImageAndVideo, 1],
];
// LUMO_SOAK_ACTIONS (names, comma-separated) narrows the run to those actions, so that a fault
// in one of them comes up sooner; every action runs when it is unset.
function chosenActions(text) {
  if (!text?.trim()) return ACTIONS;
  const names = text.split(',').map((name) => name.trim()).filter(Boolean);
  const unknown = names.filter((name) => !ACTIONS.some(([known]) => known === name));
  if (unknown.length) {
    console.error(`soak: unknown action(s) in LUMO_SOAK_ACTIONS: ${unknown.join(', ')}; known: ${ACTIONS.map(([name]) => name).join(', ')}`);
    process.exit(2);
  }
  return ACTIONS.filter(([name]) => names.includes(name));
}
const CHOSEN = chosenActions(process.env.LUMO_SOAK_ACTIONS);
const WEIGHTED = CHOSEN.flatMap(([name, run, weight]) => Array.from({ length: weight }, () => [name, run]));

// ---- the run ---------------------------------------------------------------------------------

// Counters put into the main page once it is signed in: the object URLs made and not yet
// revoked, and the event listeners added and not removed (per target kind), from then on. Only
// the targets that live as long as the page count (the window, the document, timers' and
// queries' objects): an element's listeners go with the element.
const PAGE_COUNTERS = `if (window.__lumoSoakCounters) return;
  const live = new Set();
  const listeners = new Map();
  const kindOf = (target) => (target === window ? 'window' : target === document ? 'document' : target?.constructor?.name ?? '?');
  const create = URL.createObjectURL;
  const revoke = URL.revokeObjectURL;
  URL.createObjectURL = (object) => { const url = create.call(URL, object); live.add(url); return url; };
  URL.revokeObjectURL = (url) => { live.delete(url); revoke.call(URL, url); };
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  const held = new WeakMap();
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    if (listener && (this === document || !(this instanceof Node))) {
      const keyed = held.get(this) ?? new Map();
      held.set(this, keyed);
      const key = type + (typeof options === 'object' ? !!options?.capture : !!options);
      const set = keyed.get(key) ?? new Set();
      keyed.set(key, set);
      if (!set.has(listener)) {
        set.add(listener);
        const kind = kindOf(this) + ':' + type;
        listeners.set(kind, (listeners.get(kind) ?? 0) + 1);
      }
    }
    return add.call(this, type, listener, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    const key = type + (typeof options === 'object' ? !!options?.capture : !!options);
    const set = held.get(this)?.get(key);
    if (set?.delete(listener)) {
      const kind = kindOf(this) + ':' + type;
      listeners.set(kind, listeners.get(kind) - 1);
    }
    return remove.call(this, type, listener, options);
  };
  // Elements of the heavy kinds made from then on and not yet collected (in the page or not).
  const made = new Map();
  const collected = new FinalizationRegistry((tag) => made.set(tag, made.get(tag) - 1));
  const count = (element, name) => {
    made.set(name, (made.get(name) ?? 0) + 1);
    collected.register(element, name);
    return element;
  };
  const createElement = Document.prototype.createElement;
  Document.prototype.createElement = function (tag, options) {
    const element = createElement.call(this, tag, options);
    const name = String(tag).toLowerCase();
    return ['video', 'audio', 'img', 'canvas', 'iframe'].includes(name) ? count(element, name) : element;
  };
  const PageAudio = window.Audio;
  window.Audio = function Audio(src) {
    return count(src === undefined ? new PageAudio() : new PageAudio(src), 'audio');
  };
  window.Audio.prototype = PageAudio.prototype;
  window.__lumoSoakCounters = { live, listeners, made };`;

// Elements of the main page by kind, the resource timing entries it has kept, and the counters:
// object URLs alive, listeners alive in all and the kinds holding the most, elements of the heavy
// kinds not yet collected.
const PAGE_FIGURES = `const counters = window.__lumoSoakCounters;
return {
  nodes: document.getElementsByTagName('*').length,
  images: document.images.length,
  media: document.querySelectorAll('video, audio').length,
  frames: document.querySelectorAll('iframe').length,
  resources: performance.getEntriesByType('resource').length,
  objectUrls: counters?.live.size ?? null,
  listeners: counters ? [...counters.listeners.values()].reduce((a, b) => a + b, 0) : null,
  topListeners: counters ? Object.fromEntries([...counters.listeners].sort((a, b) => b[1] - a[1]).slice(0, 5)) : null,
  uncollected: counters ? Object.fromEntries(counters.made) : null,
};`;

let lastSample = 0;
function sample(label) {
  const tree = processTree(appPids(appBinary, home.home));
  samples.push({ atSeconds: Math.round((Date.now() - started) / 1000), run: runs, label, processes: tree });
  lastSample = Date.now();
}

// How long one action may take before the application counts as hung.
const ACTION_LIMIT_MS = 180_000;

async function step(name, run) {
  actionCounts[name] = (actionCounts[name] ?? 0) + 1;
  let timer;
  const limit = new Promise((resolve) => {
    timer = setTimeout(() => resolve('hung'), ACTION_LIMIT_MS);
  });
  try {
    if ((await Promise.race([run(), limit])) === 'hung') {
      throw Object.assign(new Error('the application stopped answering'), { during: name, hung: true });
    }
  } catch (error) {
    if (error.hung) throw error;
    if (!alive()) throw Object.assign(new Error('the application is gone'), { during: name });
    actionFailures[name] = (actionFailures[name] ?? 0) + 1;
    note(`${name} did not complete: ${String(error.message).slice(0, 300)}`);
    // Back to a known state: "main" shown, no overlay, no preview.
    if (visibleWindow(OVERLAY)) execFileSync('xdotool', ['key', 'Escape']);
    await page(
      `[...(document.querySelector('[data-testid="preview-dialog"]')?.querySelectorAll('button') ?? [])].find((b) => b.textContent.includes('关闭预览'))?.click();`,
    ).catch(() => {});
    await app.invoke('show_main_window', {}).catch(() => {});
  } finally {
    clearTimeout(timer);
  }
}

// Stacks of every thread of every process of the hung application (its own, and the web,
// network and other helper processes WebKit started), each also written to a file of its own.
function hungStacks() {
  const at = Math.round((Date.now() - started) / 1000);
  return processTree(appPids(appBinary, home.home)).map(({ pid, name }) => {
    let stack;
    try {
      stack = execFileSync('gdb', ['-q', '-batch', '-p', String(pid), '-ex', 'thread apply all bt 40'], {
        encoding: 'utf8',
        maxBuffer: 64 * 1024 * 1024,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
    } catch (failure) {
      stack = `gdb failed: ${failure.message}`;
    }
    const file = path.join(outDir, `hang-${at}s-${name}-${pid}.txt`);
    writeFileSync(file, stack);
    note(`hang: stacks of ${name}[${pid}] in ${file}`);
    return { pid, name, file, stack };
  });
}

// Starts the application again after a crash; a start that fails is a crash too.
async function restart() {
  for (let attempt = 1; attempt <= 3 && Date.now() < deadline; attempt += 1) {
    try {
      await startApp();
      sample('restart');
      // The new start says the run before did not end cleanly.
      crashes.at(-1).restartLogged = appLogTail(400).includes('[run] phase=previous_run_not_ended_cleanly');
      return true;
    } catch (error) {
      await recordCrash(alive() ? 'start failed' : 'application', `the start after a crash: ${error.message}`);
      await app?.stop().catch(() => {});
    }
  }
  return false;
}

try {
  await startApp();
  sample('start');
  // Every kind of action once first, then at random.
  const queue = CHOSEN.map(([name, run]) => [name, run]);
  while (Date.now() < deadline) {
    const [name, run] = queue.shift() ?? pick(WEIGHTED);
    try {
      await step(name, run);
      for (const line of webProcessDeaths()) await recordCrash('web process', `${name}: ${line}`);
    } catch (error) {
      if (error.during === undefined) throw error;
      if (error.hung) {
        const stacks = hungStacks();
        for (const pid of appPids(appBinary, home.home)) process.kill(pid, 'SIGKILL');
        await app.stop().catch(() => {});
        await recordCrash('hang', error.during);
        crashes.at(-1).hungStacks = stacks;
      } else {
        await recordCrash('application', error.during);
        await app.stop().catch(() => {});
      }
      if (!(await restart())) break;
    }
    if (Date.now() - lastSample >= SAMPLE_MS && alive()) {
      sample('minute');
      // What the main page holds beside the resident memory: a count that only climbs names
      // what is kept.
      samples.at(-1).page = await page(PAGE_FIGURES).catch(() => null);
      const done = Object.values(actionCounts).reduce((a, b) => a + b, 0);
      const failed = Object.values(actionFailures).reduce((a, b) => a + b, 0);
      const rss = samples.at(-1).processes.reduce((sum, p) => sum + p.rssKb, 0);
      const held = samples.at(-1).page ? ` (page: ${JSON.stringify(samples.at(-1).page)})` : '';
      note(`${done} actions (${failed} not completed), ${crashes.length} crash(es), RSS ${Math.round(rss / 1024)} MiB in ${samples.at(-1).processes.length} processes${held}`);
    }
    await sleep(200 + Math.floor(Math.random() * 400));
  }
  if (alive()) sample('end');
} finally {
  await app?.stop().catch(() => {});
  platform.stop();
  pulse.stop();
  notifications.kill('SIGTERM');
}

// ---- the report ------------------------------------------------------------------------------

// Per process (by name and pid) of the last run: the first reading, the one at ten minutes (or
// the first when the run was shorter), the last, and the growth from the settled one.
function memoryReport() {
  const lastRun = samples.filter((s) => s.run === runs);
  if (lastRun.length === 0) return [];
  const first = lastRun[0];
  const last = lastRun.at(-1);
  const settled = lastRun.find((s) => s.atSeconds - first.atSeconds >= SETTLED_MS / 1000) ?? first;
  const rows = [];
  for (const proc of last.processes) {
    const at = (s) => s.processes.find((p) => p.pid === proc.pid)?.rssKb ?? null;
    const start = at(first);
    const tenMinutes = at(settled);
    rows.push({
      process: `${proc.name}[${proc.pid}]`,
      startKb: start,
      settledKb: tenMinutes,
      endKb: proc.rssKb,
      growthAfterSettledPercent: tenMinutes ? Math.round(((proc.rssKb - tenMinutes) / tenMinutes) * 1000) / 10 : null,
    });
  }
  return rows;
}

const report = {
  minutes,
  ranSeconds: Math.round((Date.now() - started) / 1000),
  runs,
  crashes,
  actions: actionCounts,
  actionsNotCompleted: actionFailures,
  memory: memoryReport(),
  samples,
};
writeFileSync(path.join(outDir, 'report.json'), JSON.stringify(report, null, 2));
// The application's own log files go with the report (the home is removed at exit).
for (const name of ['app.log', 'app.log.1']) {
  if (existsSync(path.join(home.logDir, name))) copyFileSync(path.join(home.logDir, name), path.join(outDir, name));
}
writeFileSync(path.join(outDir, 'journal.txt'), journal.join('\n') + '\n');

// The report: its lines start with "[soak]" as the journal's do (the application's own output
// shares this stream).
const say = (line) => console.log(`[soak] ${line}`);
say('==== report ====');
say(`ran ${Math.round(report.ranSeconds / 60)} min, ${runs} start(s), ${crashes.length} crash(es)`);
for (const crash of crashes) say(`  crash at ${crash.atSeconds}s (${crash.kind}) during ${crash.during}`);
say('actions (not completed):');
for (const [name, count] of Object.entries(actionCounts)) say(`  ${name}: ${count} (${actionFailures[name] ?? 0})`);
say('resident memory, kB: start / at 10 min / end (growth after 10 min)');
for (const row of report.memory) {
  say(`  ${row.process}: ${row.startKb} / ${row.settledKb} / ${row.endKb} (${row.growthAfterSettledPercent ?? '-'} %)`);
}
say(`report: ${path.join(outDir, 'report.json')}`);
process.exit(crashes.length ? 1 : 0);
