// The memory of the real application at rest: the demo secretary signed in against the dev
// platform, the room list shown, nothing more asked of it, beside a floor of bare WebKitGTK
// (lumo_bench_idle_memory_bare) showing the same screen as a static page. In each round the
// application runs first: once all its processes have been quiet (CPU) for a while and their
// memory has stopped falling, the proportional set size (PSS) and the anonymous memory of each
// is read; then its main page is taken as a static page (its document with every style sheet's
// rules inline, pictures as data: URLs, no scripts), and the floor shows it and is read the same
// way. Each side ends, with all its processes, before the next starts. Prints per side and round
//   RESULT <app|floor> round=<n> load=<1-min load average> idle_s=<s waited> quiet=<1|0>
//          <role>_pss=<KiB> <role>_anon=<KiB> ... total_pss=<KiB> total_anon=<KiB>
// (roles: ui, web1 (the first web process started: the main window's), web2, ..., network,
// sandbox (bubblewrap and the D-Bus proxies beside the web processes), other), then
// "RESULT done", or "RESULT failed <why>".
//   node idle_memory.mjs <LumoDesktop> <repository root> <bare program>
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { descendantsOf, driverOf, failed, positiveFromEnv, signedInApp, startTicks, stopSession } from '../chat/bench_app.mjs';

const [appBinary, repoRoot, bareBinary] = process.argv.slice(2);
const ROUNDS = positiveFromEnv('LUMO_BENCH_ROUNDS', 5);
// Quiet: over the last QUIET_SAMPLES seconds, each second at most QUIET_TICKS clock ticks of CPU
// (the kernel's 100 a second) for all the side's processes together.
const QUIET_SAMPLES = 3;
const QUIET_TICKS = 2;
const QUIET_LIMIT_S = 120;
const SETTLE_STEP_S = 10;
const SETTLE_KIB = 1024;
const SETTLE_LIMIT_S = 120;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The CPU clock ticks (user and system) each process has used so far. */
function cpuTicks(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone
    }
  }
  return ticks;
}

/**
 * Waits until the processes of `tree()` have been quiet for QUIET_SAMPLES seconds, or
 * QUIET_LIMIT_S have passed; answers whether they were quiet.
 */
async function quiet(tree) {
  const started = Date.now();
  let before = cpuTicks(tree());
  let quietSeconds = 0;
  while (quietSeconds < QUIET_SAMPLES) {
    if (Date.now() - started > QUIET_LIMIT_S * 1000) return false;
    await sleep(1000);
    const now = cpuTicks(tree());
    let used = 0;
    for (const [pid, ticks] of now) used += ticks - (before.get(pid) ?? 0);
    quietSeconds = used <= QUIET_TICKS ? quietSeconds + 1 : 0;
    before = now;
  }
  return true;
}

/**
 * Waits, once quiet, until the anonymous memory of the processes of `tree()` has stopped
 * falling: the script engine collects and the allocators hand freed pages back a while after
 * the work ends (the main window's web process gives back some 10 MiB in the first 15 s).
 * Settled: a SETTLE_STEP_S step in which it fell by less than SETTLE_KIB, or SETTLE_LIMIT_S.
 */
async function settled(tree) {
  const started = Date.now();
  const anonKib = () => tree().reduce((total, pid) => total + (memoryOrNull(pid)?.anon ?? 0), 0);
  let before = anonKib();
  while (Date.now() - started < SETTLE_LIMIT_S * 1000) {
    await sleep(SETTLE_STEP_S * 1000);
    const now = anonKib();
    if (before - now < SETTLE_KIB) break;
    before = now;
  }
}

/** Quiet, then settled: answers the seconds waited and whether the processes were quiet. */
async function atRest(tree) {
  const started = Date.now();
  const wasQuiet = await quiet(tree);
  await settled(tree);
  return { seconds: Math.round((Date.now() - started) / 1000), quiet: wasQuiet };
}

/**
 * PSS and anonymous memory (KiB) of a process, from its smaps_rollup. A page of a library that
 * other processes of the machine map too counts in PSS by its share, so PSS moves with whatever
 * else runs; the anonymous memory (heaps, the script engine's heap, painted tiles) is the
 * process's own.
 */
function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kib = (field) => Number(new RegExp(`^${field}:\\s*(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
  return { pss: kib('Pss'), anon: kib('Anonymous') };
}

function memoryOrNull(pid) {
  try {
    return memoryOf(pid);
  } catch {
    return null; // ended meanwhile
  }
}

/** Each process of the side by role: `uiPids` and everything below them. */
function roles(uiPids) {
  const below = descendantsOf(uiPids);
  const web = below
    .filter((process) => process.name.startsWith('WebKitWebProces'))
    .map((process) => ({ ...process, started: startTicks(process.pid) }))
    .sort((a, b) => a.started - b.started || a.pid - b.pid);
  const roleOf = (process) => {
    const index = web.findIndex((entry) => entry.pid === process.pid);
    if (index >= 0) return `web${index + 1}`;
    if (process.name.startsWith('WebKitNetworkPr')) return 'network';
    if (process.name === 'bwrap' || process.name === 'xdg-dbus-proxy') return 'sandbox';
    return 'other';
  };
  return [...uiPids.map((pid) => ({ pid, role: 'ui' })), ...below.map((process) => ({ pid: process.pid, role: roleOf(process) }))];
}

const loadAverage = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);

/** The side's RESULT line: the memory of each role's processes together, and the total. */
function report(side, round, processes, waited) {
  // Both windows' pages, each in its own web process: a side short of one holds less than it
  // should (a web process that could not start, say) and is no measurement.
  const webProcesses = processes.filter(({ role }) => role.startsWith('web')).length;
  if (webProcesses < 2) throw new Error(`${side}: ${webProcesses} web processes instead of 2`);
  const values = { round, load: loadAverage(), idle_s: waited.seconds, quiet: waited.quiet ? 1 : 0 };
  let totalPss = 0;
  let totalAnon = 0;
  for (const { pid, role } of processes) {
    const memory = memoryOrNull(pid);
    if (!memory) continue;
    values[`${role}_pss`] = (values[`${role}_pss`] ?? 0) + memory.pss;
    values[`${role}_anon`] = (values[`${role}_anon`] ?? 0) + memory.anon;
    totalPss += memory.pss;
    totalAnon += memory.anon;
  }
  const fields = Object.entries({ ...values, total_pss: totalPss, total_anon: totalAnon }).map(([key, value]) => `${key}=${value}`);
  console.log(`RESULT ${side} ${fields.join(' ')}`);
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Waits until none of `pids` runs any more (a side's processes end a moment after it). */
async function gone(pids, what) {
  for (let i = 0; i < 300; i += 1) {
    if (!pids.some(alive)) return;
    await sleep(100);
  }
  throw new Error(`${what} still runs`);
}

// The main page as a static page: the document without scripts, every style sheet's rules in one
// style element, and each loaded picture as a data: URL (the floor knows neither the application's
// scheme nor its blob: URLs).
const STATIC_PAGE_SCRIPT = `
  const page = document.documentElement.cloneNode(true);
  const pictures = [...document.querySelectorAll('img')];
  [...page.querySelectorAll('img')].forEach((copy, i) => {
    const picture = pictures[i];
    copy.removeAttribute('srcset');
    try {
      const canvas = document.createElement('canvas');
      canvas.width = picture.naturalWidth;
      canvas.height = picture.naturalHeight;
      canvas.getContext('2d').drawImage(picture, 0, 0);
      copy.src = canvas.toDataURL();
    } catch {
      copy.removeAttribute('src');
    }
  });
  for (const node of page.querySelectorAll('script, link, style')) node.remove();
  const sheets = [...document.styleSheets, ...(document.adoptedStyleSheets || [])];
  const style = document.createElement('style');
  style.textContent = sheets.map((sheet) => [...sheet.cssRules].map((rule) => rule.cssText).join('\\n')).join('\\n');
  page.querySelector('head').appendChild(style);
  return '<!doctype html>' + page.outerHTML;`;

async function appSide(round) {
  const { appPids } = await driverOf(repoRoot);
  const session = await signedInApp(appBinary, repoRoot);
  let tree = [];
  try {
    const uiPids = appPids(session.app.appBinary, session.app.home);
    const waited = await atRest(() => roles(uiPids).map((entry) => entry.pid));
    const processes = roles(uiPids);
    tree = processes.map((entry) => entry.pid);
    report('app', round, processes, waited);
    return await session.app.driver.execute(STATIC_PAGE_SCRIPT);
  } finally {
    await stopSession(session, repoRoot);
    await gone(tree, 'the application');
  }
}

async function floorSide(round, page) {
  const folder = mkdtempSync(path.join(tmpdir(), 'lumo-bench-idle-'));
  const pageFile = path.join(folder, 'main.html');
  writeFileSync(pageFile, page);
  const home = path.join(folder, 'home');
  mkdirSync(path.join(home, '.cache'), { recursive: true });
  const bare = spawn(bareBinary, [path.join(folder, 'web'), pageFile], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
    },
  });
  const ended = new Promise((resolve) => bare.once('exit', resolve));
  let tree = [];
  try {
    await new Promise((resolve, reject) => {
      let text = '';
      bare.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('READY\n')) resolve();
      });
      ended.then(() => reject(new Error('the bare program ended before its pages loaded')));
    });
    const waited = await atRest(() => roles([bare.pid]).map((entry) => entry.pid));
    const processes = roles([bare.pid]);
    tree = processes.map((entry) => entry.pid);
    report('floor', round, processes, waited);
  } finally {
    bare.kill('SIGTERM');
    await ended;
    await gone(tree, 'the bare program');
    rmSync(folder, { recursive: true, force: true });
  }
}

try {
  for (let round = 1; round <= ROUNDS; round += 1) {
    const page = await appSide(round);
    await floorSide(round, page);
  }
  console.log('RESULT done');
} catch (error) {
  failed(error);
}
